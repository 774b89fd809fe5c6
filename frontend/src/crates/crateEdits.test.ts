import { describe, expect, test } from "vitest";
import {
  applyMove,
  applyRename,
  canDragNode,
  canRenameNode,
  computeCrateOperations,
  dropRefused,
  INVALID_NAME_TEXT,
  pendingEditCount,
  renameProblem,
  type PendingEdits,
} from "./crateEdits";
import { buildCrateTree, findTreeNode, type CrateTreeNode } from "./crateTree";
import { change, idOf, idSource, shape } from "./testTree";

type Edit = ["rename", string, string] | ["move", string[], string | null, number];

function edit(root: string, edits: Edit[]) {
  const ids = idSource();
  const tree = buildCrateTree(
    [
      change(["A"], ["x/a1.mp3"]),
      change(["A", "A1"]),
      change(["A", "A1", "Deep"]),
      change(["B"], ["x/b1.mp3"]),
      change(["C"]),
      change(["Gone"], [], { kind: "removed" }),
    ],
    root,
    ids,
  );
  let state: PendingEdits = { tree, editedIds: [], referenceAdditions: [] };
  for (const step of edits) {
    if (step[0] === "rename") state = applyRename(state, idOf(state.tree, step[1]), step[2]);
    else {
      const dragged = step[1].map((name) => findTreeNode(state.tree, idOf(state.tree, name)) as CrateTreeNode);
      state = applyMove(state, dragged, step[2] === null ? null : idOf(state.tree, step[2]), step[3], ids);
    }
  }
  return { state, operations: computeCrateOperations(state.tree, state.editedIds, root) };
}

const M = "/m";

describe("computeCrateOperations", () => {
  const cases: [string, string, Edit[], [string, string][], number][] = [
    ["nothing edited", M, [], [], 0],
    ["a rename", M, [["rename", "B", "Bee"]], [["/m/B", "/m/Bee"]], 1],
    ["its own name again: an edit, no operation", M, [["rename", "B", "B"]], [], 1],
    ["a crate dropped back where it was", M, [["move", ["C"], null, 3]], [], 1],
    ["a crate under a new parent", M, [["move", ["C"], "B", 0]], [["/m/C", "/m/B/C"]], 1],
    ["a sub-crate to the top level", M, [["move", ["A1"], null, 0]], [["/m/A/A1", "/m/A1"]], 1],
    ["backslash folders join with backslashes", "C:\\M", [["rename", "B", "Bee"]], [["C:\\M\\B", "C:\\M\\Bee"]], 1],
    [
      "the parent goes first when a child is edited first",
      M,
      [
        ["rename", "A1", "A-one"],
        ["rename", "A", "Ay"],
      ],
      [
        ["/m/A", "/m/Ay"],
        ["/m/A/A1", "/m/Ay/A-one"],
      ],
      2,
    ],
    [
      "a child that only followed its moved parent sends nothing of its own",
      M,
      [
        ["rename", "Deep", "Deeper"],
        ["rename", "Deeper", "Deep"],
        ["move", ["A"], "C", 0],
      ],
      [["/m/A", "/m/C/A"]],
      2,
    ],
    [
      "a child moved out of a renamed parent",
      M,
      [
        ["rename", "A", "Ay"],
        ["move", ["A1"], "B", 0],
      ],
      [
        ["/m/A", "/m/Ay"],
        ["/m/A/A1", "/m/B/A1"],
      ],
      2,
    ],
    ["removed crates and tracks are neither renamed nor moved", M, [["rename", "Gone", "X"], ["rename", "a1.mp3", "z.mp3"], ["move", ["Gone"], "B", 0]], [], 0],
  ];
  test.each(cases)("%s", (_name, root, edits, expected, count) => {
    const { state, operations } = edit(root, edits);
    expect(operations.map((op) => [op.from, op.to])).toEqual(expected);
    expect(pendingEditCount(state)).toBe(count);
  });

  test("tracks dropped with a crate become references; the crate moves", () => {
    const { state, operations } = edit(M, [["move", ["C", "b1.mp3"], "A", 0]]);
    expect(operations).toEqual([{ from: "/m/C", to: "/m/A/C" }]);
    expect(state.referenceAdditions).toEqual([{ track_path: "x/b1.mp3", crate_file_name: "A.crate" }]);
    expect(shape(state.tree)[0]).toEqual(["A", ["~b1.mp3", ["C", []], "a1.mp3", ["A1", [["Deep", []]]]]]);
    expect(pendingEditCount(state)).toBe(2);
  });

  test("tracks dropped at the top level add nothing", () => {
    const { state } = edit(M, [["move", ["b1.mp3"], null, 0]]);
    expect(pendingEditCount(state)).toBe(0);
  });
});

describe("renameProblem", () => {
  test.each([
    ["House", null],
    ["Deep House (2024)", null],
    ["a.b", null],
    ["...", null],
    ["", INVALID_NAME_TEXT],
    ["   ", INVALID_NAME_TEXT],
    [".", INVALID_NAME_TEXT],
    ["..", INVALID_NAME_TEXT],
    ["a/b", INVALID_NAME_TEXT],
    ["a\\b", INVALID_NAME_TEXT],
  ])("%j", (name, expected) => expect(renameProblem(name)).toBe(expected));

  test("a refused name leaves the tree and the pending edits alone", () => {
    const { state, operations } = edit(M, [["rename", "B", "x/y"]]);
    expect(operations).toEqual([]);
    expect(pendingEditCount(state)).toBe(0);
    expect(shape(state.tree)[1]).toEqual(["B", ["b1.mp3"]]);
  });
});

describe("row rules", () => {
  const crate: CrateTreeNode = { id: "1", name: "A", isTrack: false, originalPath: "/m/A", crateFileName: "A.crate", children: [] };
  const gone: CrateTreeNode = { ...crate, id: "2", isRemoved: true };
  const track: CrateTreeNode = { id: "3", name: "t.mp3", isTrack: true, originalPath: "x/t.mp3", isReference: false };
  const reference: CrateTreeNode = { ...track, id: "4", isReference: true };

  test.each([
    ["crate", crate, true, true],
    ["removed crate", gone, false, false],
    ["track", track, false, true],
    ["reference", reference, false, false],
  ])("%s: rename %s, drag %s", (_name, node, rename, drag) => {
    expect([canRenameNode(node), canDragNode(node)]).toEqual([rename, drag]);
  });

  test.each([
    ["crate into crate", crate, [crate], false],
    ["crate to the top level", null, [crate], false],
    ["track onto crate", crate, [track], false],
    ["track to the top level", null, [track], true],
    ["anything onto a track", track, [crate], true],
    ["anything into a removed crate", gone, [crate], true],
    ["crate and track to the top level", null, [crate, track], true],
  ])("%s refused: %s", (_name, parent, dragged, expected) => {
    expect(dropRefused(parent as CrateTreeNode | null, dragged as CrateTreeNode[])).toBe(expected);
  });
});
