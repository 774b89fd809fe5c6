// Play, pause and seek for one file of the duplicates list.
import type { MouseEvent } from "react";
import type { AudioPreviewPlayer, PlayerState } from "./AudioPreviewPlayer";
import ControlMark from "../widgets/ControlMark";
import { formatDurationSecs } from "./format";
import { seekFraction } from "./selection";

interface Props {
  path: string;
  player: AudioPreviewPlayer;
  state: PlayerState;
}

export default function PreviewControls({ path, player, state }: Props) {
  const isActive = state.activePath === path;
  const isPlaying = isActive && !state.paused;
  const isLoading = state.loadingPath === path;
  const failure = state.failure?.path === path ? state.failure.text : null;
  const toggle = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    player.toggle(path);
  };
  const seek = (event: MouseEvent<HTMLDivElement>) => {
    const bar = event.currentTarget.getBoundingClientRect();
    player.seekTo(seekFraction(event.clientX - bar.left, bar.width));
  };
  const filled = state.duration > 0 ? (state.currentTime / state.duration) * 100 : 0;
  return (
    <div className="preview-controls">
      <button
        type="button"
        className="preview-play-button"
        aria-label={isPlaying ? "Pausar prévia" : "Tocar prévia"}
        aria-busy={isLoading}
        onClick={toggle}
      >
        <ControlMark kind={isPlaying ? "pause" : isLoading ? "busy" : "play"} size={14} />
      </button>
      {isActive && (
        <>
          <div className="preview-bar" onClick={seek}>
            <div className="preview-bar-fill" style={{ width: `${filled}%` }} />
          </div>
          <span className="preview-time muted">
            {formatDurationSecs(state.currentTime)} / {formatDurationSecs(state.duration)}
          </span>
        </>
      )}
      {failure !== null && (
        <span className="preview-error" role="alert">
          {failure}
        </span>
      )}
    </div>
  );
}
