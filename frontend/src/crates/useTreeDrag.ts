// Drag and drop inside the crate tree, with the browser's own drag events: the rows carried, the
// place the pointer points at, and the drop handed to the screen.
import { useCallback, useRef, useState, type DragEvent, type RefObject } from "react";
import { canDragNode } from "./crateEdits";
import type { CrateTreeNode } from "./crateTree";
import { kIndent, kRowHeight } from "./CrateTreeRow";
import { draggedIds, dropAllowed, dropPlace, type DropPlace } from "./dropPlace";
import type { VisibleRows } from "./visibleRows";

interface Options {
  rows: VisibleRows;
  scroller: RefObject<HTMLDivElement>;
  selection: ReadonlySet<string>;
  onDrop(dragged: CrateTreeNode[], place: DropPlace): void;
}

const kSideGap = 8; // the row's own padding before the first level

export function useTreeDrag({ rows, scroller, selection, onDrop }: Options) {
  const carried = useRef<CrateTreeNode[] | null>(null);
  const [place, setPlace] = useState<DropPlace | null>(null);
  const latest = useRef({ rows, selection, onDrop });
  latest.current = { rows, selection, onDrop };

  const show = (next: DropPlace | null) =>
    setPlace((current) =>
      current?.parentId === next?.parentId && current?.index === next?.index && current?.line?.depth === next?.line?.depth
        ? current
        : next,
    );

  const placeAt = (event: DragEvent): DropPlace | null => {
    const box = scroller.current;
    const dragged = carried.current;
    if (box === null || dragged === null) return null;
    const { rows } = latest.current;
    const bounds = box.getBoundingClientRect();
    const y = event.clientY - bounds.top + box.scrollTop;
    const rowIndex = Math.floor(y / kRowHeight);
    const count = rows.count;
    let found: DropPlace;
    if (rowIndex >= count) {
      found = { parentId: null, index: rows.topLevel.length, line: { row: count, depth: 0 } };
    } else {
      const row = rows.at(Math.max(0, rowIndex))!;
      const next = rows.at(rowIndex + 1);
      found = dropPlace({
        row,
        rowIndex,
        fraction: (y - rowIndex * kRowHeight) / kRowHeight,
        wantedDepth: Math.floor((event.clientX - bounds.left - kSideGap) / kIndent),
        nextDepth: next?.depth ?? null,
        isOpen: rows.isOpen(row) && (row.node.children?.length ?? 0) > 0,
      });
    }
    const parent = found.parentId === null ? null : (rows.row(found.parentId) ?? null);
    return dropAllowed(parent, dragged) ? found : null;
  };

  const onDragStart = useCallback((id: string, event: DragEvent) => {
    const { rows, selection } = latest.current;
    const mayDrag = (rowId: string) => {
      const row = rows.row(rowId);
      return row !== undefined && canDragNode(row.node);
    };
    if (!mayDrag(id)) {
      event.preventDefault();
      return;
    }
    carried.current = draggedIds(id, selection, mayDrag).map((rowId) => rows.row(rowId)!.node);
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", carried.current.map((node) => node.name).join("\n"));
  }, []);

  const onDragOver = (event: DragEvent) => {
    const found = placeAt(event);
    show(found);
    if (found === null) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
  };

  const onDropEvent = (event: DragEvent) => {
    const found = placeAt(event);
    const dragged = carried.current;
    carried.current = null;
    show(null);
    if (found === null || dragged === null) return;
    event.preventDefault();
    latest.current.onDrop(dragged, found);
  };

  const onDragLeave = (event: DragEvent) => {
    if (!scroller.current?.contains(event.relatedTarget as Node | null)) show(null);
  };

  const onDragEnd = () => {
    carried.current = null;
    show(null);
  };

  return { place, onDragStart, handlers: { onDragOver, onDrop: onDropEvent, onDragLeave, onDragEnd } };
}
