// The duplicate scan's reply and the deletion's results, as the native side writes them.
export interface DuplicateTrack {
  path: string;
  artist: string;
  title: string;
  album: string | null;
  duration_secs: number | null;
  file_size: number;
}

export interface DuplicateGroup {
  artist: string;
  title: string;
  tracks: DuplicateTrack[];
}

export interface DuplicateScanResult {
  groups: DuplicateGroup[];
  total_scanned: number;
  untagged_count: number;
}

export interface DeleteTrackResult {
  path: string;
  deleted: boolean;
  error: string | null;
}
