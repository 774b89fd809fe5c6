// Texts of the duplicates screen built from its records.
import type { DuplicatesScanProgress } from "../records";
import type { DuplicateScanResult, DuplicateTrack } from "./records";

export function formatDurationSecs(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return "--:--";
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds % 60);
  return `${minutes}:${String(rest).padStart(2, "0")}`;
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

// The muted line under the progress bar.
export function progressLine(progress: DuplicatesScanProgress | null): string {
  if (progress === null) return "Iniciando…";
  if (progress.phase === "discovering") {
    return `Procurando arquivos de áudio… ${progress.current} encontrado(s)`;
  }
  return `${progress.current}/${progress.total} — ${progress.file_name ?? ""}`;
}

export function summaryText(result: DuplicateScanResult): string {
  let text = `${result.total_scanned} arquivo(s) analisado(s), ${result.groups.length} grupo(s) de duplicatas encontrado(s).`;
  if (result.untagged_count > 0) {
    text += ` ${result.untagged_count} arquivo(s) sem metadados de artista/título foram ignorados na comparação.`;
  }
  return text;
}

// Duration, size and, when known, the album.
export function trackDetails(track: DuplicateTrack): string {
  let text = `${formatDurationSecs(track.duration_secs)} · ${formatFileSize(track.file_size)}`;
  if (track.album) text += ` · ${track.album}`;
  return text;
}
