// The records of the YouTube download commands, as the native side sends them.

export interface YoutubeQualityInfo {
  title: string;
  artist: string | null;
  source_codec: string | null;
  source_bitrate_kbps: number | null;
  planned_mp3_bitrate_kbps: number;
}

export interface YoutubeDownloadRequest {
  url: string;
  destination_folder: string;
}

export interface YoutubeDownloadResult {
  file_path: string;
  title: string;
  artist: string | null;
  mp3_bitrate_kbps: number;
}

export type YoutubeDownloadPhase = "resolving_info" | "downloading" | "converting" | "done";

export interface YoutubeDownloadProgress {
  phase: YoutubeDownloadPhase;
  current: number;
  total: number;
}

// Which download job runs on the Downloads screen; one at a time.
export type DownloadJob = "youtube" | "spotify" | null;
