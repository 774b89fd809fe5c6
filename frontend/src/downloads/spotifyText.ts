// The texts and choices of the Spotify section, apart from the screen.
import type { DownloadSource, SpotifyDownloadProgress, SpotifyTrack } from "./spotifyRecords";

// "3:46" for 3 minutes and 45.5 seconds: seconds rounded half up, two-digit seconds.
export function formatDurationMs(ms: number): string {
  const seconds = Math.floor(ms / 1000 + 0.5);
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${String(seconds % 60).padStart(2, "0")}`;
}

export const joinArtists = (artists: string[]): string => artists.join(", ");

const SOURCE_LABELS: Record<DownloadSource, string> = {
  soulseek: "Soulseek",
  youtube: "YouTube",
  not_found: "Não encontrada",
};

export const sourceLabel = (source: DownloadSource): string => SOURCE_LABELS[source] ?? source;

export const qualityCell = (label: string): string => (label === "" ? "—" : label);

// One line of the checklist: "{title} — {artists} ({duration})".
export const checklistLine = (track: SpotifyTrack): string =>
  `${track.title} — ${joinArtists(track.artists)} (${formatDurationMs(track.duration_ms)})`;

// The line of a single-track link: "1 faixa: "{title}" — {artists}".
export const singleTrackLine = (track: SpotifyTrack): string =>
  `1 faixa: "${track.title}" — ${joinArtists(track.artists)}`;

export const trackCountLine = (count: number): string =>
  `${count} faixas encontradas — marque as que quer baixar`;

export const downloadButtonLabel = (isDownloading: boolean, selectedCount: number): string =>
  isDownloading ? "Baixando…" : `Baixar selecionadas (${selectedCount})`;

// "{completed} de {total} — {current_title}"; before the first track ends there is no title,
// and no dash before nothing.
export const progressLine = (progress: SpotifyDownloadProgress): string =>
  progress.current_title === ""
    ? `${progress.completed} de ${progress.total}`
    : `${progress.completed} de ${progress.total} — ${progress.current_title}`;

export const progressMaximum = (total: number): number => Math.max(total, 1);

// Every id of the list: the selection right after a load and after "Selecionar todas".
export const allIds = (tracks: SpotifyTrack[]): Set<string> => new Set(tracks.map((track) => track.id));

// The selection with `id` added, or removed when it was there.
export function toggleId(selection: Set<string>, id: string): Set<string> {
  const next = new Set(selection);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

// The ticked tracks in list order, exactly as they were loaded.
export const selectedTracks = (tracks: SpotifyTrack[], selection: Set<string>): SpotifyTrack[] =>
  tracks.filter((track) => selection.has(track.id));
