// What a deletion does to the screen's result, selection and banner.
import type { DeleteTrackResult, DuplicateScanResult } from "./records";

// Adds the path at the end, or removes it: a set keeps the order of ticking.
export function toggleSelection(selection: ReadonlySet<string>, path: string): ReadonlySet<string> {
  const next = new Set(selection);
  if (!next.delete(path)) next.add(path);
  return next;
}

// Drops the deleted files, then every group left with fewer than two; the counts stay.
export function pruneDeleted(result: DuplicateScanResult, replies: DeleteTrackResult[]): DuplicateScanResult {
  const deleted = new Set(replies.filter((reply) => reply.deleted).map((reply) => reply.path));
  const groups = result.groups
    .map((group) => ({ ...group, tracks: group.tracks.filter((track) => !deleted.has(track.path)) }))
    .filter((group) => group.tracks.length >= 2);
  return { ...result, groups };
}

// The banner for the files that the trash refused, or null when there were none.
export function deletionFailureText(replies: DeleteTrackResult[]): string | null {
  const failures = replies.filter((reply) => !reply.deleted);
  if (failures.length === 0) return null;
  const errors = failures.map((failure) => failure.error ?? "").join("; ");
  return `Não foi possível excluir ${failures.length} arquivo(s): ${errors}`;
}

// The position bar's fraction for a click at `offsetX` in a bar `width` wide.
export function seekFraction(offsetX: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(1, Math.max(0, offsetX / width));
}
