// Where a drop over a row lands: into a crate, or between rows at the level the pointer picks.
import { dropRefused } from "./crateEdits";
import type { CrateTreeNode } from "./crateTree";
import type { ShownRow } from "./visibleRows";

export interface DropPlace {
  parentId: string | null;
  index: number; // among the parent's children as shown before the move
  line: { row: number; depth: number } | null; // the insertion line, or null for a drop into a crate
}

export interface Hover {
  row: ShownRow; // the row under the pointer
  rowIndex: number; // its index among the rows shown
  fraction: number; // how far down the row the pointer is, 0 to 1
  wantedDepth: number; // the level the pointer's x points at
  nextDepth: number | null; // the depth of the row shown below, if any
  isOpen: boolean; // the row is an open crate showing children
}

// A crate row takes a drop on its middle half; the outer quarters (halves for a leaf) go between rows.
export function dropPlace({ row, rowIndex, fraction, wantedDepth, nextDepth, isOpen }: Hover): DropPlace {
  const isCrate = row.isCrate;
  const edge = isCrate ? 0.25 : 0.5;
  if (isCrate && fraction >= edge && fraction < 1 - edge) return { parentId: row.node.id, index: 0, line: null };
  if (fraction < edge) {
    return { parentId: row.parent?.node.id ?? null, index: row.position, line: { row: rowIndex, depth: row.depth } };
  }
  if (isOpen) return { parentId: row.node.id, index: 0, line: { row: rowIndex + 1, depth: row.depth + 1 } };
  // Below the last row of a subtree the line can step out to any level down to the next row's.
  const lowest = Math.min(nextDepth ?? 0, row.depth);
  const depth = Math.max(lowest, Math.min(row.depth, wantedDepth));
  let anchor = row;
  while (anchor.depth > depth && anchor.parent !== null) anchor = anchor.parent;
  return {
    parentId: anchor.parent?.node.id ?? null,
    index: anchor.position + 1,
    line: { row: rowIndex + 1, depth },
  };
}

// Grabbing a selected row takes every selected row that may move, in selection order.
export function draggedIds(grabbed: string, selection: ReadonlySet<string>, mayDrag: (id: string) => boolean): string[] {
  if (!selection.has(grabbed)) return [grabbed];
  return [...selection].filter(mayDrag);
}

// A crate cannot go into itself or below itself; the rest is the screen's own refusal.
export function dropAllowed(parent: ShownRow | null, dragged: readonly CrateTreeNode[]): boolean {
  const ids = new Set(dragged.map((node) => node.id));
  for (let up = parent; up !== null; up = up.parent) if (ids.has(up.node.id)) return false;
  return !dropRefused(parent?.node ?? null, dragged);
}
