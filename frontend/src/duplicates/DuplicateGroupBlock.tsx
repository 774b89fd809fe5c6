// One group of files that share artist and title, with a checkbox and a preview per file.
import { memo } from "react";
import type { AudioPreviewPlayer, PlayerState } from "./AudioPreviewPlayer";
import { trackDetails } from "./format";
import PreviewControls from "./PreviewControls";
import type { DuplicateGroup } from "./records";

interface Props {
  group: DuplicateGroup;
  selection: ReadonlySet<string>;
  isBusy: boolean;
  onToggle(path: string): void;
  player: AudioPreviewPlayer;
  playerState: PlayerState;
}

function DuplicateGroupBlock({ group, selection, isBusy, onToggle, player, playerState }: Props) {
  return (
    <div className="duplicate-group">
      <h4>
        {group.artist} — {group.title} <span className="badge badge-remove">{group.tracks.length}</span>
      </h4>
      <ul className="duplicate-track-list">
        {group.tracks.map((track) => (
          <li key={track.path} className="duplicate-track-row">
            <input
              type="checkbox"
              checked={selection.has(track.path)}
              disabled={isBusy}
              onChange={() => onToggle(track.path)}
            />
            <div className="duplicate-track-main">
              <div className="duplicate-track-info">
                <span className="duplicate-track-path">{track.path}</span>
                <span className="muted">{trackDetails(track)}</span>
              </div>
              <PreviewControls path={track.path} player={player} state={playerState} />
            </div>
          </li>
        ))}
      </ul>
    </div>
  );
}

export default memo(DuplicateGroupBlock);
