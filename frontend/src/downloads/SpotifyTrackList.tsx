// The tracks of a loaded link: one line for a single track, else a checklist with
// "Selecionar todas" and "Nenhuma".
import type { SpotifyLoadResult } from "./spotifyRecords";
import { allIds, checklistLine, singleTrackLine, toggleId, trackCountLine } from "./spotifyText";
import "./downloads.css";

interface Props {
  list: SpotifyLoadResult;
  selection: Set<string>;
  onSelectionChange(selection: Set<string>): void;
}

export default function SpotifyTrackList({ list, selection, onSelectionChange }: Props) {
  if (list.kind === "track") {
    const first = list.tracks[0];
    return first === undefined ? null : <p className="muted track-line">{singleTrackLine(first)}</p>;
  }
  return (
    <>
      <div className="selection-row">
        <span>{trackCountLine(list.tracks.length)}</span>
        <button type="button" onClick={() => onSelectionChange(allIds(list.tracks))}>
          Selecionar todas
        </button>
        <button type="button" onClick={() => onSelectionChange(new Set())}>
          Nenhuma
        </button>
      </div>
      <ul className="track-checklist">
        {list.tracks.map((track, index) => (
          <li key={index}>
            <label>
              <input
                type="checkbox"
                checked={selection.has(track.id)}
                onChange={() => onSelectionChange(toggleId(selection, track.id))}
              />
              <span>{checklistLine(track)}</span>
            </label>
          </li>
        ))}
      </ul>
    </>
  );
}
