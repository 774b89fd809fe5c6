// The Spotify part of the Downloads screen: load a link, tick tracks, download them with
// progress, and show where each one came from.
import { useEffect, useRef, useState } from "react";
import { downloadSpotifyTracks, errorText, listenSpotifyDownloadProgress, spotifyLoadUrl } from "../bridge";
import type { SpotifyDownloadProgress, SpotifyDownloadResult, SpotifyLoadResult } from "./spotifyRecords";
import SpotifyResultsTable from "./SpotifyResultsTable";
import SpotifyTrackList from "./SpotifyTrackList";
import { allIds, downloadButtonLabel, progressLine, progressMaximum, selectedTracks } from "./spotifyText";
import { useCommandWithEvents } from "../widgets/useCommandWithEvents";
import "./downloads.css";

export type DownloadJob = "youtube" | "spotify" | null;

interface Props {
  // The destination folder, when set.
  destination: string | null;
  // Settings loaded, destination set and no download job running.
  canStart: boolean;
  busy: DownloadJob;
  onBusyChange(busy: DownloadJob): void;
  // Sets (or, with null, clears) the screen's one error banner.
  onError(error: string | null): void;
}

export default function SpotifySection({ destination, canStart, busy, onBusyChange, onError }: Props) {
  const [link, setLink] = useState("");
  const [loadingList, setLoadingList] = useState(false);
  const [list, setList] = useState<SpotifyLoadResult | null>(null);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [progress, setProgress] = useState<SpotifyDownloadProgress | null>(null);
  const [results, setResults] = useState<SpotifyDownloadResult[] | null>(null);
  // Leaving the screen ends the subscription, not the job on the native side.
  const runWithEvents = useCommandWithEvents();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const trimmedLink = link.trim();

  const load = async () => {
    if (trimmedLink === "") return;
    onError(null);
    setResults(null);
    setList(null);
    setLoadingList(true);
    try {
      const reply = await spotifyLoadUrl(trimmedLink);
      if (mounted.current) {
        setList(reply);
        setSelection(allIds(reply.tracks));
      }
    } catch (failure) {
      if (mounted.current) onError(errorText(failure));
    }
    if (mounted.current) setLoadingList(false);
  };

  const download = async () => {
    if (destination === null || list === null) return;
    const tracks = selectedTracks(list.tracks, selection);
    if (tracks.length === 0) return;
    onError(null);
    setResults(null);
    setProgress({ completed: 0, total: tracks.length, current_title: "" });
    onBusyChange("spotify");
    const shown = await runWithEvents({
      listen: listenSpotifyDownloadProgress,
      command: () => downloadSpotifyTracks({ tracks, destination_folder: destination }),
      onEvent: setProgress,
      onReply: (reply) => {
        setResults(reply);
        setList(null);
        setLink("");
      },
      onError: (failure) => onError(errorText(failure)),
    });
    if (!shown) return;
    setProgress(null);
    onBusyChange(null);
  };

  return (
    <section className="form-section">
      <h3>Spotify (via Soulseek, com fallback para o YouTube)</h3>
      <p className="muted">
        Cole um link de faixa, álbum ou playlist do Spotify. Se o Soulseek estiver configurado, o Tavix busca cada
        música lá primeiro; senão (ou se não encontrar uma versão compatível), baixa do YouTube. A origem e a qualidade
        de cada faixa aparecem no resultado.
      </p>
      <div className="field">
        <label htmlFor="spotify-link">Link do Spotify</label>
        <div className="link-row">
          <input
            id="spotify-link"
            type="text"
            value={link}
            placeholder="https://open.spotify.com/track|album|playlist/…"
            disabled={busy !== null || loadingList}
            onChange={(event) => setLink(event.target.value)}
          />
          <button type="button" disabled={!canStart || trimmedLink === "" || loadingList} onClick={load}>
            {loadingList ? "Carregando…" : "Carregar"}
          </button>
        </div>
      </div>

      {list !== null && (
        <>
          <SpotifyTrackList list={list} selection={selection} onSelectionChange={setSelection} />
          <div>
            <button type="button" className="primary" disabled={!canStart || selection.size === 0} onClick={download}>
              {downloadButtonLabel(busy === "spotify", selection.size)}
            </button>
          </div>
        </>
      )}

      {busy === "spotify" && progress !== null && (
        <div className="progress-section">
          <progress value={progress.completed} max={progressMaximum(progress.total)} />
          <p className="muted">{progressLine(progress)}</p>
        </div>
      )}

      {results !== null && <SpotifyResultsTable results={results} />}
    </section>
  );
}
