// The Spotify records exchanged with the native side, in snake_case.
export interface SpotifyTrack {
  id: string;
  title: string;
  artists: string[];
  album: string;
  duration_ms: number;
  track_number: number | null;
  year: number | null;
  isrc: string | null;
  cover_url: string | null;
}

export type SpotifyLinkKind = "track" | "album" | "playlist";

export interface SpotifyLoadResult {
  kind: SpotifyLinkKind;
  tracks: SpotifyTrack[];
}

export type DownloadSource = "soulseek" | "youtube" | "not_found";

export interface SpotifyDownloadResult {
  title: string;
  artist: string;
  source: DownloadSource;
  quality_label: string;
  file_path: string | null;
  status: string;
}

export interface SpotifyDownloadProgress {
  completed: number;
  total: number;
  current_title: string;
}

export interface SpotifyDownloadRequest {
  tracks: SpotifyTrack[];
  destination_folder: string;
}
