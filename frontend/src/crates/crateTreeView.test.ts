import { describe, expect, test } from "vitest";
import type { CrateTreeNode } from "./crateTree";
import { dropAllowed, dropPlace, draggedIds } from "./dropPlace";
import { treeKeyTarget } from "./treeKeys";
import { clickSelection, noSelection, type TreeSelection } from "./treeSelection";
import { VisibleRows } from "./visibleRows";

// A: a1, B: b1, C: c1; D: d1 — written as nested names, crates are [name, children].
type Shape = string | [string, Shape[]];
function forest(shapes: Shape[]): CrateTreeNode[] {
  return shapes.map((shape) =>
    typeof shape === "string"
      ? { id: shape, name: shape, isTrack: true, originalPath: shape, isReference: shape.startsWith("~") }
      : { id: shape[0], name: shape[0], isTrack: false, originalPath: shape[0], crateFileName: `${shape[0]}.crate`, children: forest(shape[1]) },
  );
}

const sample: Shape[] = [["A", ["a1", ["B", ["b1", ["C", ["c1"]]]]]], ["D", ["d1", "~r1"]], "loose"];
const names = (rows: VisibleRows) => rows.slice(0, 1000).map((row) => row.node.id);
const rowsOf = (closed: string[] = []) => new VisibleRows(forest(sample), new Set(closed));

describe("VisibleRows", () => {
  test.each([
    ["every crate open", [], ["A", "a1", "B", "b1", "C", "c1", "D", "d1", "~r1", "loose"]],
    ["an inner crate closed", ["B"], ["A", "a1", "B", "D", "d1", "~r1", "loose"]],
    ["a crate closed inside a closed one", ["A", "C"], ["A", "D", "d1", "~r1", "loose"]],
    ["everything closed", ["A", "B", "C", "D"], ["A", "D", "loose"]],
  ])("%s", (_name, closed, expected) => {
    const rows = rowsOf(closed);
    expect(names(rows)).toEqual(expected);
    expect(rows.count).toBe(expected.length);
    expected.forEach((id, index) => {
      expect(rows.at(index)?.node.id).toBe(id);
      expect(rows.indexOf(rows.row(id)!)).toBe(index);
    });
    expect(rows.at(expected.length)).toBeUndefined();
    expect(rows.at(-1)).toBeUndefined();
  });

  test("toggles keep the sizes right on the way up, closed ancestors included", () => {
    const rows = rowsOf();
    const steps: [string, boolean, string[]][] = [
      ["C", false, ["A", "a1", "B", "b1", "C", "D", "d1", "~r1", "loose"]],
      ["A", false, ["A", "D", "d1", "~r1", "loose"]],
      // Opening C under a closed A shows nothing yet, and is there when A opens again.
      ["C", true, ["A", "D", "d1", "~r1", "loose"]],
      ["A", true, ["A", "a1", "B", "b1", "C", "c1", "D", "d1", "~r1", "loose"]],
      ["D", false, ["A", "a1", "B", "b1", "C", "c1", "D", "loose"]],
    ];
    for (const [id, open, expected] of steps) {
      expect(rows.setOpen(id, open)).toBe(true);
      expect(names(rows)).toEqual(expected);
      expect(rows.count).toBe(expected.length);
    }
    expect(rows.setOpen("D", false)).toBe(false);
    expect(rows.setOpen("a1", false)).toBe(false);
  });

  test("a closed crate stays closed in the next forest built with the same set", () => {
    const closed = new Set<string>();
    const first = new VisibleRows(forest(sample), closed);
    first.setOpen("B", false);
    expect(names(new VisibleRows(forest(sample), closed))).toEqual(["A", "a1", "B", "D", "d1", "~r1", "loose"]);
  });

  test("slices from the middle, and an empty forest", () => {
    expect(rowsOf().slice(3, 4).map((row) => row.node.id)).toEqual(["b1", "C", "c1", "D"]);
    expect(rowsOf().slice(8, 10).map((row) => row.node.id)).toEqual(["~r1", "loose"]);
    const empty = new VisibleRows([], new Set());
    expect([empty.count, empty.slice(0, 10)]).toEqual([0, []]);
  });
});

describe("dropPlace", () => {
  const rows = rowsOf();
  const hover = (id: string, fraction: number, wantedDepth = 0) => {
    const row = rows.row(id)!;
    const rowIndex = rows.indexOf(row);
    return dropPlace({
      row,
      rowIndex,
      fraction,
      wantedDepth,
      nextDepth: rows.at(rowIndex + 1)?.depth ?? null,
      isOpen: rows.isOpen(row) && (row.node.children?.length ?? 0) > 0,
    });
  };
  test.each([
    // row, how far down, level pointed at -> parent, index, line (row, depth) or null for "into"
    ["middle of a crate goes first into it", "B", 0.5, 0, "B", 0, null],
    ["top quarter of a crate goes before it", "B", 0.1, 0, "A", 1, [2, 1]],
    ["bottom quarter of an open crate goes first into it", "D", 0.9, 0, "D", 0, [7, 1]],
    ["top half of a track goes before it", "d1", 0.4, 0, "D", 0, [7, 1]],
    ["bottom half of a track goes after it", "d1", 0.6, 5, "D", 1, [8, 1]],
    ["below the last row of a deep subtree, at its own level", "c1", 0.9, 3, "C", 1, [6, 3]],
    ["below the last row of a deep subtree, two levels out", "c1", 0.9, 1, "A", 2, [6, 1]],
    ["below the last row of a deep subtree, out to the top", "c1", 0.9, -2, null, 1, [6, 0]],
    ["below the last row of all, at the top level", "loose", 0.9, 0, null, 3, [10, 0]],
  ])("%s", (_name, id, fraction, wantedDepth, parentId, index, line) => {
    expect(hover(id, fraction, wantedDepth)).toEqual({
      parentId,
      index,
      line: line === null ? null : { row: line[0], depth: line[1] },
    });
  });

  test("a closed crate takes the bottom quarter as after it", () => {
    const closed = rowsOf(["B"]);
    const row = closed.row("B")!;
    expect(
      dropPlace({ row, rowIndex: 2, fraction: 0.9, wantedDepth: 1, nextDepth: 0, isOpen: false }),
    ).toEqual({ parentId: "A", index: 2, line: { row: 3, depth: 1 } });
  });

  test.each([
    ["a crate into another", ["C"], "D", true],
    ["a crate to the top level", ["C"], null, true],
    ["a crate into itself", ["B"], "B", false],
    ["a crate into its own descendant", ["A"], "C", false],
    ["a track into a crate, as a reference", ["b1"], "D", true],
    ["a track to the top level", ["b1"], null, false],
    ["a crate and a track together into a track", ["C", "b1"], "d1", false],
  ])("drop allowed: %s", (_name, dragged, parentId, allowed) => {
    const parent = parentId === null ? null : rows.row(parentId)!;
    expect(dropAllowed(parent, dragged.map((id) => rows.row(id)!.node))).toBe(allowed);
  });

  test.each([
    ["an unselected row goes alone", "b1", ["C", "a1"], ["b1"]],
    ["a selected row takes the selection in its order, without what may not move", "a1", ["C", "~r1", "a1"], ["C", "a1"]],
  ])("dragged rows: %s", (_name, grabbed, selected, expected) => {
    expect(draggedIds(grabbed, new Set(selected), (id) => !id.startsWith("~"))).toEqual(expected);
  });
});

describe("clickSelection", () => {
  const order = ["A", "a1", "B", "b1", "C"];
  const range = (from: string, to: string) => {
    const [i, j] = [order.indexOf(from), order.indexOf(to)].sort((x, y) => x - y);
    return order.slice(i, j + 1);
  };
  const start: TreeSelection = { ids: new Set(["b1", "A"]), anchor: "A" };
  test.each([
    ["a click selects one row", noSelection, "B", {}, ["B"], "B"],
    ["a click replaces the selection", start, "C", {}, ["C"], "C"],
    ["Ctrl adds a row at the end", start, "C", { ctrl: true }, ["b1", "A", "C"], "C"],
    ["Ctrl removes a selected row", start, "b1", { ctrl: true }, ["A"], "b1"],
    ["Shift takes the rows from the anchor", start, "b1", { shift: true }, ["A", "a1", "B", "b1"], "A"],
    ["Shift upwards", { ids: new Set(["C"]), anchor: "C" }, "a1", { shift: true }, ["a1", "B", "b1", "C"], "C"],
    ["Shift without an anchor is a click", noSelection, "B", { shift: true }, ["B"], "B"],
  ])("%s", (_name, current, id, keys, ids, anchor) => {
    const next = clickSelection(current, id, { ctrl: false, shift: false, ...keys }, range);
    expect([[...next.ids], next.anchor]).toEqual([ids, anchor]);
  });
});

describe("treeKeyTarget", () => {
  const rows = rowsOf(["D"]);
  test.each([
    // key, focused row -> what happens, the row, and for a toggle whether it opens
    ["ArrowDown", undefined, "focus", "A"],
    ["ArrowDown", "c1", "focus", "D"],
    ["ArrowUp", "D", "focus", "c1"],
    ["ArrowUp", "A", null, null],
    ["ArrowRight", "A", "focus", "a1"],
    ["ArrowRight", "D", "toggle", "D", true],
    ["ArrowRight", "a1", null, null],
    ["ArrowLeft", "B", "toggle", "B", false],
    ["ArrowLeft", "b1", "focus", "B"],
    ["ArrowLeft", "D", null, null],
    [" ", "D", "toggle", "D", true],
    ["Enter", "c1", "rename", "c1"],
    ["End", undefined, "focus", "loose"],
    ["Home", "c1", "focus", "A"],
    ["x", "A", null, null],
  ])("%s on %s", (key, focused, kind, id, open?: boolean) => {
    const target = treeKeyTarget(key, rows, focused === undefined ? undefined : rows.row(focused));
    if (kind === null) return expect(target).toBeNull();
    expect(target).toEqual({ kind, row: rows.row(id!), ...(open === undefined ? {} : { open }) });
  });
});
