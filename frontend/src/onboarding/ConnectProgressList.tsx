// The phases that a Soulseek connect has reported so far, the last one marked while it runs.
import type { SoulseekConnectProgress } from "../records";
import { phaseLabels } from "./phaseLabels";

interface Props {
  progress: readonly SoulseekConnectProgress[];
  isRunning: boolean;
}

export default function ConnectProgressList({ progress, isRunning }: Props) {
  if (progress.length === 0) return null;
  return (
    <ul className="track-checklist">
      {progress.map((step, index) => {
        const mark = isRunning && index === progress.length - 1 ? "…" : "✓";
        const label = phaseLabels[step.phase] ?? step.phase;
        return <li key={index}>{`${mark} ${label} — ${step.message}`}</li>;
      })}
    </ul>
  );
}
