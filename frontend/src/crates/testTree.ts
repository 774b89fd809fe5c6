// Small builders shared by the tree tests.
import type { CrateChange } from "../records";
import type { CrateTreeNode, NodeIdSource } from "./crateTree";

export function idSource(): NodeIdSource {
  let last = 0;
  return () => `t-${++last}`;
}

export function change(sourcePath: string[], tracks: string[] = [], extra: Partial<CrateChange> = {}): CrateChange {
  return {
    kind: "new",
    file_name: `${sourcePath.join("%%")}.crate`,
    source_path: sourcePath,
    tracks_before: [],
    tracks_after: tracks,
    added_tracks: tracks,
    removed_tracks: [],
    order_changed: false,
    extra_tracks: [],
    ...extra,
  };
}

// The tree as names only: a crate is [name, children], a track its name ("~" marks a reference).
export type Shape = string | [string, Shape[]];
export function shape(tree: readonly CrateTreeNode[]): Shape[] {
  return tree.map((node) =>
    node.children ? [node.name, shape(node.children)] : node.isReference ? `~${node.name}` : node.name,
  );
}

export function idOf(tree: readonly CrateTreeNode[], name: string): string {
  for (const node of tree) {
    if (node.name === name) return node.id;
    if (node.children) {
      try {
        return idOf(node.children, name);
      } catch {
        // keep looking among the siblings
      }
    }
  }
  throw new Error(`no row named ${name}`);
}
