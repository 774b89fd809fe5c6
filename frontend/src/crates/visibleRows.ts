// The rows of the crate tree as shown, found through subtree sizes: a toggle updates the sizes on
// the way to the top, and no list of every row is ever built. Track rows get their entry only when
// their crate's children are first walked, so a big library costs one entry per crate up front.
import type { CrateTreeNode } from "./crateTree";

export interface ShownRow {
  node: CrateTreeNode;
  parent: ShownRow | null;
  depth: number;
  position: number; // among the parent's children (or the top level)
  isCrate: boolean; // has a list of children, even an empty one
  shown: number; // rows this one shows when it is itself in view: 1, plus its open subtree
}

export class VisibleRows {
  private readonly byId = new Map<string, ShownRow>();
  private readonly childRows = new Map<ShownRow, ShownRow[]>();
  private readonly top: ShownRow[];
  private walkedAll = false;

  // `closed` is shared with the caller: it outlives one forest, so the next one opens the same.
  constructor(
    forest: readonly CrateTreeNode[],
    private readonly closed: Set<string>,
  ) {
    forest.forEach((node, position) => this.enterCrate(node, null, 0, position));
    this.top = this.rowsOf(forest, null);
  }

  get count(): number {
    let total = 0;
    for (const row of this.top) total += row.shown;
    return total;
  }

  get topLevel(): readonly ShownRow[] {
    return this.top;
  }

  // A track not walked yet is found by walking every crate once.
  row(id: string): ShownRow | undefined {
    const found = this.byId.get(id);
    if (found !== undefined || this.walkedAll) return found;
    this.walkedAll = true;
    for (const row of [...this.byId.values()]) this.children(row);
    return this.byId.get(id);
  }

  isOpen(row: ShownRow): boolean {
    return row.isCrate && !this.closed.has(row.node.id);
  }

  children(row: ShownRow): readonly ShownRow[] {
    if (!row.isCrate) return [];
    let rows = this.childRows.get(row);
    if (rows === undefined) {
      rows = this.rowsOf(row.node.children!, row);
      this.childRows.set(row, rows);
    }
    return rows;
  }

  // Opens or closes a crate row; the cost is its children and its ancestors, never the tree.
  setOpen(id: string, open: boolean): boolean {
    const row = this.byId.get(id);
    if (row === undefined || !row.isCrate || this.isOpen(row) === open) return false;
    if (open) this.closed.delete(id);
    else this.closed.add(id);
    const before = row.shown;
    row.shown = this.sizeOf(row);
    const delta = row.shown - before;
    for (let up = row.parent; up !== null && this.isOpen(up); up = up.parent) up.shown += delta;
    return true;
  }

  // The row shown at `index`, or undefined past the end.
  at(index: number): ShownRow | undefined {
    let list: readonly ShownRow[] = this.top;
    let rest = index;
    if (rest < 0) return undefined;
    for (;;) {
      const found = list.find((row) => {
        if (rest < row.shown) return true;
        rest -= row.shown;
        return false;
      });
      if (found === undefined) return undefined;
      if (rest === 0) return found;
      rest -= 1;
      list = this.children(found);
    }
  }

  // Up to `count` rows from `start` on, in the order shown.
  slice(start: number, count: number): ShownRow[] {
    const rows: ShownRow[] = [];
    for (let row = this.at(start); row !== undefined && rows.length < count; row = this.after(row)) rows.push(row);
    return rows;
  }

  indexOf(row: ShownRow): number {
    let index = 0;
    for (let at: ShownRow | null = row; at !== null; at = at.parent) {
      const siblings = this.siblingsOf(at);
      for (let i = 0; i < at.position; i++) index += siblings[i].shown;
      if (at.parent !== null) index += 1;
    }
    return index;
  }

  // Whether every ancestor is open, so the row is in the list shown.
  isShown(row: ShownRow): boolean {
    for (let up = row.parent; up !== null; up = up.parent) if (!this.isOpen(up)) return false;
    return true;
  }

  private siblingsOf(row: ShownRow): readonly ShownRow[] {
    return row.parent === null ? this.top : this.children(row.parent);
  }

  private after(row: ShownRow): ShownRow | undefined {
    if (this.isOpen(row) && row.node.children!.length > 0) return this.children(row)[0];
    for (let at: ShownRow | null = row; at !== null; at = at.parent) {
      const siblings = this.siblingsOf(at);
      if (at.position + 1 < siblings.length) return siblings[at.position + 1];
    }
    return undefined;
  }

  // With every entry below it counted already: tracks count 1 without an entry of their own.
  private sizeOf(row: ShownRow): number {
    if (!this.isOpen(row)) return 1;
    const children = row.node.children!;
    let total = 1;
    for (let at = 0; at < children.length; at++) {
      total += children[at].children ? this.byId.get(children[at].id)!.shown : 1;
    }
    return total;
  }

  private enterCrate(node: CrateTreeNode, parent: ShownRow | null, depth: number, position: number) {
    if (!node.children) return;
    const row: ShownRow = { node, parent, depth, position, isCrate: true, shown: 1 };
    this.byId.set(node.id, row);
    const children = node.children;
    for (let at = 0; at < children.length; at++) {
      if (children[at].children) this.enterCrate(children[at], row, depth + 1, at);
    }
    row.shown = this.sizeOf(row);
  }

  private rowsOf(nodes: readonly CrateTreeNode[], parent: ShownRow | null): ShownRow[] {
    const depth = parent === null ? 0 : parent.depth + 1;
    return nodes.map((node, position) => {
      const known = node.children ? this.byId.get(node.id) : undefined;
      if (known !== undefined) return known;
      const row: ShownRow = { node, parent, depth, position, isCrate: false, shown: 1 };
      this.byId.set(node.id, row);
      return row;
    });
  }
}
