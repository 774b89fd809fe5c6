// What a key does on the focused row of the crate tree.
import type { ShownRow, VisibleRows } from "./visibleRows";

export type KeyTarget =
  | { kind: "focus"; row: ShownRow }
  | { kind: "toggle"; row: ShownRow; open: boolean }
  | { kind: "rename"; row: ShownRow };

export function treeKeyTarget(key: string, rows: VisibleRows, focused: ShownRow | undefined): KeyTarget | null {
  const focus = (row: ShownRow | undefined): KeyTarget | null => (row === undefined ? null : { kind: "focus", row });
  if (key === "Home") return focus(rows.at(0));
  if (key === "End") return focus(rows.at(rows.count - 1));
  if (focused === undefined) return key === "ArrowDown" || key === "ArrowUp" ? focus(rows.at(0)) : null;
  const open = rows.isOpen(focused);
  switch (key) {
    case "ArrowDown":
      return focus(rows.at(rows.indexOf(focused) + 1));
    case "ArrowUp":
      return focus(rows.at(rows.indexOf(focused) - 1));
    case "ArrowRight":
      if (!focused.isCrate) return null;
      return open ? focus(rows.children(focused)[0]) : { kind: "toggle", row: focused, open: true };
    case "ArrowLeft":
      return open ? { kind: "toggle", row: focused, open: false } : focus(focused.parent ?? undefined);
    case " ":
      return !focused.isCrate ? null : { kind: "toggle", row: focused, open: !open };
    case "Enter":
      return { kind: "rename", row: focused };
    default:
      return null;
  }
}
