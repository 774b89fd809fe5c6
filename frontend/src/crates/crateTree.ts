// The crate tree of the crates screen: built from a sync preview, edited by renames and drops.
import type { CrateChange, CrateReferenceAddition } from "../records";
import { joinMusicPath, trackNameOf } from "./cratePaths";

export interface CrateTreeNode {
  id: string;
  name: string;
  isTrack: boolean;
  originalPath: string;
  crateFileName?: string;
  children?: CrateTreeNode[];
  isReference?: boolean;
  // A crate whose folder is gone: it only shows what the next sync removes.
  isRemoved?: boolean;
}

export type NodeIdSource = () => string;

let lastNodeId = 0;
// One counter for the page, so that no rebuild ever reuses an id.
export const nextNodeId: NodeIdSource = () => `node-${++lastNodeId}`;

export function buildCrateTree(
  changes: readonly CrateChange[],
  musicFolder: string,
  nextId: NodeIdSource = nextNodeId,
): CrateTreeNode[] {
  const steps = crateTreeSteps(changes, musicFolder, nextId);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// The same tree, built in slices of about `sliceMs` with the page free in between: a library of
// 100,000 tracks would otherwise hold the page for the whole build.
export async function buildCrateTreeInSlices(
  changes: readonly CrateChange[],
  musicFolder: string,
  sliceMs = 30,
  nextId: NodeIdSource = nextNodeId,
  now: () => number = () => performance.now(),
  pause: () => Promise<void> = () => new Promise((done) => setTimeout(done, 0)),
): Promise<CrateTreeNode[]> {
  const steps = crateTreeSteps(changes, musicFolder, nextId);
  let sliceStart = now();
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    if (now() - sliceStart >= sliceMs) {
      await pause();
      sliceStart = now();
    }
  }
}

// Yields after each crate row.
function* crateTreeSteps(
  changes: readonly CrateChange[],
  musicFolder: string,
  nextId: NodeIdSource,
): Generator<void, CrateTreeNode[]> {
  // Stable: equal depths keep the preview's order.
  const ordered = [...changes].sort((a, b) => a.source_path.length - b.source_path.length);
  const top: CrateTreeNode[] = [];
  const byKey = new Map<string, CrateTreeNode>();
  for (const change of ordered) {
    const segments = change.source_path.length > 0 ? change.source_path : [change.file_name];
    const key = segments.join("%%");
    const id = nextId();
    const extras = new Set(change.extra_tracks);
    const row: CrateTreeNode = {
      id,
      name: segments[segments.length - 1],
      isTrack: false,
      originalPath: joinMusicPath(musicFolder, segments),
      crateFileName: change.file_name,
      children: change.tracks_after.map((path) => ({
        id: nextId(),
        name: trackNameOf(path),
        isTrack: true,
        originalPath: path,
        isReference: extras.has(path),
      })),
    };
    if (change.kind === "removed") row.isRemoved = true;
    byKey.set(key, row);
    const parent = segments.length > 1 ? byKey.get(segments.slice(0, -1).join("%%")) : undefined;
    if (parent?.children) parent.children.push(row);
    else top.push(row);
    yield;
  }
  return top;
}

export function findTreeNode(tree: readonly CrateTreeNode[], id: string | null): CrateTreeNode | null {
  if (id === null) return null;
  return findNodeWithAncestors(tree, id)?.node ?? null;
}

export function findNodeWithAncestors(
  tree: readonly CrateTreeNode[],
  id: string,
): { node: CrateTreeNode; ancestors: CrateTreeNode[] } | null {
  for (const node of tree) {
    if (node.id === id) return { node, ancestors: [] };
    if (node.children) {
      const found = findNodeWithAncestors(node.children, id);
      if (found) return { node: found.node, ancestors: [node, ...found.ancestors] };
    }
  }
  return null;
}

function mapNode(
  tree: readonly CrateTreeNode[],
  id: string,
  change: (node: CrateTreeNode) => CrateTreeNode,
): CrateTreeNode[] {
  return tree.map((node) => {
    if (node.id === id) return change(node);
    if (node.children) return { ...node, children: mapNode(node.children, id, change) };
    return node;
  });
}

export function renameTreeNode(tree: readonly CrateTreeNode[], id: string, name: string): CrateTreeNode[] {
  return mapNode(tree, id, (node) => ({ ...node, name }));
}

export function removeTreeNode(
  tree: readonly CrateTreeNode[],
  id: string,
): { tree: CrateTreeNode[]; removed: CrateTreeNode | null } {
  let removed: CrateTreeNode | null = null;
  const walk = (nodes: readonly CrateTreeNode[]): CrateTreeNode[] => {
    const kept: CrateTreeNode[] = [];
    for (const node of nodes) {
      if (removed === null && node.id === id) {
        removed = node;
        continue;
      }
      kept.push(node.children && removed === null ? { ...node, children: walk(node.children) } : node);
    }
    return kept;
  };
  const next = walk(tree);
  return { tree: next, removed };
}

export function insertTreeNode(
  tree: readonly CrateTreeNode[],
  parentId: string | null,
  index: number,
  node: CrateTreeNode,
): CrateTreeNode[] {
  const insert = (list: readonly CrateTreeNode[]) => {
    const copy = [...list];
    copy.splice(Math.min(Math.max(index, 0), copy.length), 0, node);
    return copy;
  };
  if (parentId === null) return insert(tree);
  return mapNode(tree, parentId, (parent) => ({ ...parent, children: insert(parent.children ?? []) }));
}

export function moveTreeNodes(
  tree: readonly CrateTreeNode[],
  ids: readonly string[],
  parentId: string | null,
  index: number,
): CrateTreeNode[] {
  let current = [...tree];
  let position = index;
  for (const id of ids) {
    const { tree: without, removed } = removeTreeNode(current, id);
    if (removed === null) continue;
    current = insertTreeNode(without, parentId, position, removed);
    position += 1;
  }
  return current;
}

export function addCrateReferences(
  tree: readonly CrateTreeNode[],
  trackIds: readonly string[],
  parentId: string | null,
  index: number,
  nextId: NodeIdSource = nextNodeId,
): { tree: CrateTreeNode[]; additions: CrateReferenceAddition[] } {
  const target = findTreeNode(tree, parentId);
  if (parentId === null || target === null || target.isTrack || !target.crateFileName) {
    return { tree: [...tree], additions: [] };
  }
  let current = [...tree];
  let position = index;
  const additions: CrateReferenceAddition[] = [];
  for (const trackId of trackIds) {
    const track = findTreeNode(current, trackId);
    if (track === null || !track.isTrack) continue;
    const reference: CrateTreeNode = {
      id: nextId(),
      name: track.name,
      isTrack: true,
      originalPath: track.originalPath,
      isReference: true,
    };
    current = insertTreeNode(current, parentId, position, reference);
    position += 1;
    additions.push({ track_path: track.originalPath, crate_file_name: target.crateFileName });
  }
  return { tree: current, additions };
}
