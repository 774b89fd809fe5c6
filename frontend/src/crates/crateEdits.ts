// The screen's pending edits: which rows may change, and what the native side is asked to do.
import type { CrateFileOperation, CrateReferenceAddition } from "../records";
import { followMove, joinMusicPath, pathSeparatorOf } from "./cratePaths";
import {
  addCrateReferences,
  findNodeWithAncestors,
  moveTreeNodes,
  nextNodeId,
  renameTreeNode,
  type CrateTreeNode,
  type NodeIdSource,
} from "./crateTree";

export const INVALID_NAME_TEXT = 'Nome inválido: não pode ser vazio, "." ou "..", nem ter "/" ou "\\".';

// A folder name that the rename would turn into a path of its own is refused before it is sent.
export function renameProblem(name: string): string | null {
  if (name.trim() === "" || name === "." || name === ".." || name.includes("/") || name.includes("\\")) {
    return INVALID_NAME_TEXT;
  }
  return null;
}

// Only crates whose folder exists can be renamed or moved; tracks travel only as references.
export function canRenameNode(node: CrateTreeNode): boolean {
  return !node.isTrack && !node.isRemoved;
}

export function canDragNode(node: CrateTreeNode): boolean {
  if (node.isTrack) return !node.isReference;
  return !node.isRemoved;
}

export function dropRefused(parent: CrateTreeNode | null, dragged: readonly CrateTreeNode[]): boolean {
  if (parent?.isTrack || parent?.isRemoved) return true;
  return dragged.some((node) => node.isTrack) && !parent?.crateFileName;
}

export interface PendingEdits {
  tree: CrateTreeNode[];
  editedIds: string[];
  referenceAdditions: CrateReferenceAddition[];
}

export function applyRename(edits: PendingEdits, id: string, name: string): PendingEdits {
  const found = findNodeWithAncestors(edits.tree, id);
  if (found === null || !canRenameNode(found.node) || renameProblem(name) !== null) return edits;
  return {
    ...edits,
    tree: renameTreeNode(edits.tree, id, name),
    editedIds: edits.editedIds.includes(id) ? edits.editedIds : [...edits.editedIds, id],
  };
}

export function applyMove(
  edits: PendingEdits,
  dragged: readonly CrateTreeNode[],
  parentId: string | null,
  index: number,
  nextId: NodeIdSource = nextNodeId,
): PendingEdits {
  const trackIds = dragged.filter((node) => node.isTrack).map((node) => node.id);
  const crateIds = dragged.filter((node) => !node.isTrack && !node.isRemoved).map((node) => node.id);
  let tree = edits.tree;
  let referenceAdditions = edits.referenceAdditions;
  if (crateIds.length > 0) tree = moveTreeNodes(tree, crateIds, parentId, index);
  if (trackIds.length > 0 && parentId !== null) {
    const added = addCrateReferences(tree, trackIds, parentId, index, nextId);
    tree = added.tree;
    referenceAdditions = [...referenceAdditions, ...added.additions];
  }
  const editedIds = [...edits.editedIds];
  for (const id of crateIds) if (!editedIds.includes(id)) editedIds.push(id);
  return { tree, editedIds, referenceAdditions };
}

export function pendingEditCount(edits: Pick<PendingEdits, "editedIds" | "referenceAdditions">): number {
  return edits.editedIds.length + edits.referenceAdditions.length;
}

export function computeCrateOperations(
  tree: readonly CrateTreeNode[],
  editedIds: readonly string[],
  musicFolder: string,
): CrateFileOperation[] {
  const kept: { depth: number; from: string; to: string }[] = [];
  for (const id of editedIds) {
    const found = findNodeWithAncestors(tree, id);
    if (found === null) continue;
    const to = joinMusicPath(musicFolder, [...found.ancestors.map((node) => node.name), found.node.name]);
    if (to === "" || to === found.node.originalPath) continue;
    kept.push({ depth: found.ancestors.length, from: found.node.originalPath, to });
  }
  kept.sort((a, b) => a.depth - b.depth);
  // The native side follows earlier moves when it reads a later `from`; a row that only moved
  // with its parent would then point at itself and fail the whole batch, so it is left out.
  const sep = pathSeparatorOf(musicFolder);
  const operations: CrateFileOperation[] = [];
  const movedFrom: string[] = [];
  for (const item of kept) {
    const now = operations.reduce((path, earlier, at) => followMove(path, movedFrom[at], earlier.to, sep), item.from);
    if (now === item.to) continue;
    operations.push({ from: item.from, to: item.to });
    movedFrom.push(now);
  }
  return operations;
}
