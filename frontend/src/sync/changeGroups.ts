// How the preview's change list is grouped and named on screen.
import type { CrateChange, CrateChangeKind } from "../records";

export interface ChangeGroup {
  kind: CrateChangeKind;
  heading: string;
  changes: CrateChange[];
}

const GROUPS: ReadonlyArray<{ kind: CrateChangeKind; heading: string }> = [
  { kind: "new", heading: "Playlists novas" },
  { kind: "updated", heading: "Playlists alteradas" },
  { kind: "adopted_existing", heading: "Playlists existentes a adotar" },
  { kind: "removed", heading: "Playlists removidas" },
  { kind: "unchanged", heading: "Sem alterações" },
];

// Groups in the fixed order, each keeping the preview's order; empty groups are left out.
export function groupChanges(changes: readonly CrateChange[]): ChangeGroup[] {
  return GROUPS.map(({ kind, heading }) => ({
    kind,
    heading,
    changes: changes.filter((change) => change.kind === kind),
  })).filter((group) => group.changes.length > 0);
}

export function changeDisplayName(change: Pick<CrateChange, "source_path" | "file_name">): string {
  return change.source_path.length > 0 ? change.source_path.join(" › ") : change.file_name;
}

export function changeCanOpen(
  change: Pick<CrateChange, "added_tracks" | "removed_tracks" | "order_changed">,
): boolean {
  return change.added_tracks.length > 0 || change.removed_tracks.length > 0 || change.order_changed;
}

export function progressMaximum(total: number): number {
  return Math.max(total, 1);
}
