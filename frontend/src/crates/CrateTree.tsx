// The crate tree: draws only the rows in view; the screen owns the rows and answers its two events.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { canRenameNode } from "./crateEdits";
import type { CrateTreeNode } from "./crateTree";
import CrateTreeRow, { kIndent, kRowHeight, type RowActions } from "./CrateTreeRow";
import type { DropPlace } from "./dropPlace";
import { treeKeyTarget } from "./treeKeys";
import { clickSelection, noSelection, type TreeSelection } from "./treeSelection";
import { useTreeDrag } from "./useTreeDrag";
import { VisibleRows } from "./visibleRows";
import "./crates.css";

interface Props {
  tree: CrateTreeNode[];
  onRename(id: string, name: string): void;
  onMove(dragged: CrateTreeNode[], parentId: string | null, index: number): void;
}

const kHeight = 520;
const kOverscan = 5;

export default function CrateTree({ tree, onRename, onMove }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  // Every crate starts open; what the user closes stays closed across edits of the forest.
  const closed = useRef(new Set<string>());
  const rows = useMemo(() => new VisibleRows(tree, closed.current), [tree]);
  const [, setToggles] = useState(0);
  const [firstRow, setFirstRow] = useState(0);
  const [selection, setSelection] = useState<TreeSelection>(noSelection);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);

  const latest = useRef({ rows, selection, onRename, onMove });
  latest.current = { rows, selection, onRename, onMove };

  const setOpen = useCallback((id: string, open: boolean) => {
    if (latest.current.rows.setOpen(id, open)) setToggles((count) => count + 1);
  }, []);

  const rangeIds = useCallback((from: string, to: string) => {
    const { rows } = latest.current;
    const a = rows.row(from);
    const b = rows.row(to);
    if (a === undefined || b === undefined || !rows.isShown(a)) return [to];
    const [start, end] = [rows.indexOf(a), rows.indexOf(b)].sort((x, y) => x - y);
    return rows.slice(start, end - start + 1).map((row) => row.node.id);
  }, []);

  const select = useCallback(
    (id: string, keys: { ctrl: boolean; shift: boolean }) =>
      setSelection((current) => clickSelection(current, id, keys, rangeIds)),
    [rangeIds],
  );

  const onDrop = (dragged: CrateTreeNode[], place: DropPlace) => {
    if (place.parentId !== null) setOpen(place.parentId, true);
    latest.current.onMove(dragged, place.parentId, place.index);
  };
  const drag = useTreeDrag({ rows, scroller, selection: selection.ids, onDrop });

  const onDragStart = drag.onDragStart;
  const actions = useMemo<RowActions>(
    () => ({
      onToggle: (id) => {
        const row = latest.current.rows.row(id);
        if (row !== undefined) setOpen(id, !latest.current.rows.isOpen(row));
      },
      onClick: (id, event: MouseEvent) => {
        setFocusedId(id);
        select(id, { ctrl: event.ctrlKey || event.metaKey, shift: event.shiftKey });
      },
      onStartRename: (id) => setEditingId(id),
      onCommitRename: (id, name) => {
        setEditingId(null);
        latest.current.onRename(id, name);
      },
      onCancelRename: () => setEditingId(null),
      onDragStart,
    }),
    [setOpen, select, onDragStart],
  );

  // Keys go back to the tree once a rename ends, unless the user clicked somewhere else.
  const wasEditing = useRef(false);
  useEffect(() => {
    const ended = wasEditing.current && editingId === null;
    wasEditing.current = editingId !== null;
    if (ended && (document.activeElement === null || document.activeElement === document.body)) {
      scroller.current?.focus({ preventScroll: true });
    }
  }, [editingId]);

  const scrollToRow = (index: number) => {
    const box = scroller.current;
    if (box === null) return;
    const top = index * kRowHeight;
    if (top < box.scrollTop) box.scrollTop = top;
    else if (top + kRowHeight > box.scrollTop + box.clientHeight) box.scrollTop = top + kRowHeight - box.clientHeight;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (editingId !== null) return;
    const focused = focusedId === null ? undefined : rows.row(focusedId);
    const current = focused !== undefined && rows.isShown(focused) ? focused : undefined;
    const target = treeKeyTarget(event.key, rows, current);
    if (target === null) return;
    event.preventDefault();
    switch (target.kind) {
      case "focus": {
        const id = target.row.node.id;
        setFocusedId(id);
        select(id, { ctrl: false, shift: event.shiftKey });
        scrollToRow(rows.indexOf(target.row));
        break;
      }
      case "toggle":
        setOpen(target.row.node.id, target.open);
        break;
      case "rename":
        if (canRenameNode(target.row.node)) setEditingId(target.row.node.id);
        break;
    }
  };

  const count = rows.count;
  const start = Math.max(0, firstRow - kOverscan);
  const shown = rows.slice(start, Math.ceil(kHeight / kRowHeight) + 2 * kOverscan);
  const line = drag.place?.line ?? null;
  const dropInto = drag.place !== null && drag.place.line === null ? drag.place.parentId : null;

  return (
    <div className="crate-tree">
      <div
        ref={scroller}
        role="tree"
        aria-multiselectable="true"
        tabIndex={0}
        className="crate-tree-scroller"
        style={{ height: kHeight }}
        onScroll={(event) => setFirstRow(Math.floor(event.currentTarget.scrollTop / kRowHeight))}
        onKeyDown={onKeyDown}
        {...drag.handlers}
      >
        <div className="crate-tree-rows" style={{ height: count * kRowHeight }}>
          {shown.map((row, offset) => (
            <CrateTreeRow
              key={row.node.id}
              node={row.node}
              index={start + offset}
              depth={row.depth}
              open={rows.isOpen(row)}
              selected={selection.ids.has(row.node.id)}
              focused={focusedId === row.node.id}
              editing={editingId === row.node.id}
              dropInto={dropInto === row.node.id}
              actions={actions}
            />
          ))}
          {line !== null && (
            <div
              className="crate-tree-drop-line"
              style={{ top: line.row * kRowHeight - 1, left: `calc(var(--space-2) + ${line.depth * kIndent}px)` }}
            />
          )}
        </div>
      </div>
    </div>
  );
}
