// One crate of the preview: its name, its badges and, when opened, the tracks that change.
import { memo, useState } from "react";
import type { CrateChange } from "../records";
import ControlMark from "../widgets/ControlMark";
import { changeCanOpen, changeDisplayName } from "./changeGroups";

function CrateChangeRow({ change }: { change: CrateChange }) {
  const [open, setOpen] = useState(false);
  const canOpen = changeCanOpen(change);
  return (
    <li className="crate-row">
      <button
        type="button"
        className="crate-row-header"
        disabled={!canOpen}
        aria-expanded={canOpen ? open : undefined}
        onClick={() => setOpen((current) => !current)}
      >
        <span className="crate-name">{changeDisplayName(change)}</span>
        <span className="crate-meta">
          {change.added_tracks.length > 0 && <span className="badge badge-add">+{change.added_tracks.length}</span>}
          {change.removed_tracks.length > 0 && (
            <span className="badge badge-remove">-{change.removed_tracks.length}</span>
          )}
          {change.order_changed && <span className="badge badge-order">ordem</span>}
          {canOpen && (
            <span className="chevron">
              <ControlMark kind={open ? "open" : "closed"} size={14} />
            </span>
          )}
        </span>
      </button>
      {open && (
        <div className="crate-detail">
          {change.added_tracks.length > 0 && (
            <>
              <strong>Músicas adicionadas</strong>
              <ul>
                {change.added_tracks.map((track, index) => (
                  <li key={index}>{track}</li>
                ))}
              </ul>
            </>
          )}
          {change.removed_tracks.length > 0 && (
            <>
              <strong>Músicas removidas</strong>
              <ul>
                {change.removed_tracks.map((track, index) => (
                  <li key={index}>{track}</li>
                ))}
              </ul>
            </>
          )}
          {change.order_changed && <p>A ordem das músicas nesta playlist vai mudar.</p>}
        </div>
      )}
    </li>
  );
}

export default memo(CrateChangeRow);
