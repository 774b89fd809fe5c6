import { describe, expect, test } from "vitest";
import type { CrateChange } from "../records";
import { addCrateReferences, buildCrateTree, buildCrateTreeInSlices, moveTreeNodes, nextNodeId } from "./crateTree";
import { change, idOf, idSource, shape, type Shape } from "./testTree";

const M = "/home/dj/Music";

describe("buildCrateTree", () => {
  const cases: [string, CrateChange[], Shape[]][] = [
    ["empty preview", [], []],
    [
      "children after their parent's tracks, whatever the preview order",
      [change(["House", "Deep"], ["home/dj/Music/House/Deep/d.mp3"]), change(["House"], ["home/dj/Music/House/h.mp3"])],
      [["House", ["h.mp3", ["Deep", ["d.mp3"]]]]],
    ],
    [
      "a crate whose parent is not in the preview goes to the top level",
      [change(["Lost", "Child"])],
      [["Child", []]],
    ],
    [
      "equal depths keep preview order",
      [change(["B"]), change(["A"]), change(["B", "y"]), change(["A", "x"])],
      [
        ["B", [["y", []]]],
        ["A", [["x", []]]],
      ],
    ],
    [
      "empty source path falls back to the file name",
      [change([], [], { file_name: "Orphan.crate" })],
      [["Orphan.crate", []]],
    ],
    [
      "extra tracks become references",
      [change(["A"], ["p/a.mp3", "q/b.mp3"], { extra_tracks: ["q/b.mp3"] })],
      [["A", ["a.mp3", "~b.mp3"]]],
    ],
  ];
  test.each(cases)("%s", (_name, changes, expected) => {
    expect(shape(buildCrateTree(changes, M, idSource()))).toEqual(expected);
  });

  test.each([
    ["/home/dj/Music", ["House", "Deep"], "/home/dj/Music/House/Deep"],
    ["C:\\Musicas", ["House", "Deep"], "C:\\Musicas\\House\\Deep"],
  ])("original path of a crate under %s", (root, segments, expected) => {
    const tree = buildCrateTree([change(segments.slice(0, 1)), change(segments)], root, idSource());
    expect(tree[0].children?.[0].originalPath).toBe(expected);
    expect(tree[0].children?.[0].crateFileName).toBe(segments.join("%%") + ".crate");
  });

  test("ids: the crate first, then its tracks; removed crates are marked", () => {
    const tree = buildCrateTree([change(["Gone"], [], { kind: "removed" }), change(["A"], ["x.mp3"])], M, idSource());
    expect(tree.map((node) => [node.id, node.isRemoved ?? false, node.children?.map((c) => c.id)])).toEqual([
      ["t-1", true, []],
      ["t-2", false, ["t-3"]],
    ]);
  });

  test("built in slices, the tree and its ids are those of one pass, with the page let go in between", async () => {
    const changes = [change(["B", "y"], ["B/y/1.mp3"]), change(["A"], ["A/2.mp3", "A/3.mp3"]), change(["B"]), change(["A", "x"])];
    let clock = 0;
    let pauses = 0;
    const sliced = await buildCrateTreeInSlices(changes, M, 2, idSource(), () => clock++, async () => {
      pauses += 1;
    });
    expect(sliced).toEqual(buildCrateTree(changes, M, idSource()));
    expect(pauses).toBeGreaterThan(0);
  });

  test("page-wide ids are never reused", () => {
    const first = buildCrateTree([change(["A"])], M);
    const second = buildCrateTree([change(["A"])], M);
    expect(first[0].id).not.toBe(second[0].id);
    expect(nextNodeId()).toMatch(/^node-\d+$/);
  });
});

const base = () =>
  buildCrateTree(
    [change(["A"], ["A/a1.mp3"]), change(["A", "A1"]), change(["B"], ["B/b1.mp3", "B/b2.mp3"]), change(["C"])],
    M,
    idSource(),
  );

describe("moveTreeNodes", () => {
  const cases: [string, string[], string | null, number, Shape[]][] = [
    ["into another crate at the front", ["C"], "A", 0, [["A", [["C", []], "a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]]]],
    ["to the top level", ["A1"], null, 0, [["A1", []], ["A", ["a1.mp3"]], ["B", ["b1.mp3", "b2.mp3"]], ["C", []]]],
    [
      "several rows keep the given order",
      ["C", "A1"],
      "B",
      1,
      [["A", ["a1.mp3"]], ["B", ["b1.mp3", ["C", []], ["A1", []], "b2.mp3"]]],
    ],
    ["an index past the end appends", ["C"], "B", 99, [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3", ["C", []]]]]],
    ["an unknown id is skipped", ["nope"], null, 0, [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]], ["C", []]]],
    [
      "a crate moves with its subtree",
      ["A"],
      "C",
      0,
      [["B", ["b1.mp3", "b2.mp3"]], ["C", [["A", ["a1.mp3", ["A1", []]]]]]],
    ],
  ];
  test.each(cases)("%s", (_name, names, parent, index, expected) => {
    const tree = base();
    const ids = names.map((name) => (name === "nope" ? name : idOf(tree, name)));
    const moved = moveTreeNodes(tree, ids, parent === null ? null : idOf(tree, parent), index);
    expect(shape(moved)).toEqual(expected);
  });

  test("moved rows keep their original path and crate file", () => {
    const tree = base();
    const moved = moveTreeNodes(tree, [idOf(tree, "A1")], idOf(tree, "C"), 0);
    const a1 = moved[2].children?.[0];
    expect([a1?.originalPath, a1?.crateFileName]).toEqual([`${M}/A/A1`, "A%%A1.crate"]);
  });
});

describe("addCrateReferences", () => {
  const cases: [string, string[], string | null, number, Shape[], [string, string][]][] = [
    [
      "one track onto another crate",
      ["b1.mp3"],
      "A",
      0,
      [["A", ["~b1.mp3", "a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]], ["C", []]],
      [["B/b1.mp3", "A.crate"]],
    ],
    [
      "two tracks in order, the originals stay",
      ["b2.mp3", "b1.mp3"],
      "C",
      0,
      [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]], ["C", ["~b2.mp3", "~b1.mp3"]]],
      [
        ["B/b2.mp3", "C.crate"],
        ["B/b1.mp3", "C.crate"],
      ],
    ],
    [
      "onto the crate that already holds it",
      ["b1.mp3"],
      "B",
      2,
      [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3", "~b1.mp3"]], ["C", []]],
      [["B/b1.mp3", "B.crate"]],
    ],
    ["crates among the ids are skipped", ["C"], "A", 0, [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]], ["C", []]], []],
    ["onto a track: nothing", ["b1.mp3"], "a1.mp3", 0, [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]], ["C", []]], []],
    ["at the top level: nothing", ["b1.mp3"], null, 0, [["A", ["a1.mp3", ["A1", []]]], ["B", ["b1.mp3", "b2.mp3"]], ["C", []]], []],
  ];
  test.each(cases)("%s", (_name, names, parent, index, expectedShape, expectedAdditions) => {
    const tree = base();
    const { tree: next, additions } = addCrateReferences(
      tree,
      names.map((name) => idOf(tree, name)),
      parent === null ? null : idOf(tree, parent),
      index,
      idSource(),
    );
    expect(shape(next)).toEqual(expectedShape);
    expect(additions.map((a) => [a.track_path, a.crate_file_name])).toEqual(expectedAdditions);
  });

  test("dropping the same track twice makes two references", () => {
    const ids = idSource();
    const tree = base();
    const b1 = idOf(tree, "b1.mp3");
    const once = addCrateReferences(tree, [b1], idOf(tree, "C"), 0, ids);
    const twice = addCrateReferences(once.tree, [b1], idOf(tree, "C"), 0, ids);
    expect(shape(twice.tree)[2]).toEqual(["C", ["~b1.mp3", "~b1.mp3"]]);
    expect(twice.tree[2].children?.[0].id).not.toBe(twice.tree[2].children?.[1].id);
  });
});
