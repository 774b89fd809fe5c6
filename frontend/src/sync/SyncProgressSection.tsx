// The live bar of a running sync, worded as the native side sends it.
import type { SyncProgress } from "../records";
import { progressMaximum } from "./changeGroups";
import "./sync.css";

export default function SyncProgressSection({ progress }: { progress: SyncProgress }) {
  return (
    <div className="progress-section">
      <progress value={progress.current} max={progressMaximum(progress.total)} />
      <p className="muted">{progress.message}</p>
    </div>
  );
}
