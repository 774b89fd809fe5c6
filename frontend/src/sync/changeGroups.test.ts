import { describe, expect, test } from "vitest";
import type { CrateChange, CrateChangeKind } from "../records";
import { changeCanOpen, changeDisplayName, groupChanges, progressMaximum } from "./changeGroups";

function change(kind: CrateChangeKind, name: string, extra: Partial<CrateChange> = {}): CrateChange {
  return {
    kind,
    file_name: `${name}.crate`,
    source_path: [name],
    tracks_before: [],
    tracks_after: [],
    added_tracks: [],
    removed_tracks: [],
    order_changed: false,
    extra_tracks: [],
    ...extra,
  };
}

describe("groupChanges", () => {
  test.each([
    ["no changes", [], []],
    [
      "fixed group order whatever the preview order",
      [change("unchanged", "U"), change("removed", "R"), change("adopted_existing", "A"), change("updated", "C"), change("new", "N")],
      [
        ["Playlists novas", ["N"]],
        ["Playlists alteradas", ["C"]],
        ["Playlists existentes a adotar", ["A"]],
        ["Playlists removidas", ["R"]],
        ["Sem alterações", ["U"]],
      ],
    ],
    [
      "preview order inside a group, empty groups left out",
      [change("new", "B"), change("unchanged", "X"), change("new", "A")],
      [
        ["Playlists novas", ["B", "A"]],
        ["Sem alterações", ["X"]],
      ],
    ],
  ] as const)("%s", (_name, changes, expected) => {
    const groups = groupChanges(changes);
    expect(groups.map((group) => [group.heading, group.changes.map((c) => c.source_path[0])])).toEqual(expected);
  });
});

describe("changeDisplayName", () => {
  test.each([
    [["House", "Deep"], "House%%Deep.crate", "House › Deep"],
    [["Solo"], "Solo.crate", "Solo"],
    [[], "Orphan.crate", "Orphan.crate"],
  ])("%j", (source_path, file_name, expected) => {
    expect(changeDisplayName({ source_path, file_name })).toBe(expected);
  });
});

describe("changeCanOpen", () => {
  test.each([
    [[], [], false, false],
    [["a"], [], false, true],
    [[], ["b"], false, true],
    [[], [], true, true],
  ])("added %j removed %j order %s", (added_tracks, removed_tracks, order_changed, expected) => {
    expect(changeCanOpen({ added_tracks, removed_tracks, order_changed })).toBe(expected);
  });
});

test.each([
  [0, 1],
  [1, 1],
  [7, 7],
])("progress maximum for total %i is %i", (total, expected) => {
  expect(progressMaximum(total)).toBe(expected);
});
