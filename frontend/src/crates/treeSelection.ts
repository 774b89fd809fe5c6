// The tree's selection: the ids in the order they were picked, and the row a Shift-click counts from.
export interface TreeSelection {
  ids: ReadonlySet<string>;
  anchor: string | null;
}

export const noSelection: TreeSelection = { ids: new Set(), anchor: null };

export interface ClickKeys {
  ctrl: boolean; // Ctrl, or Cmd on a Mac keyboard
  shift: boolean;
}

// `range(from, to)`: the ids of the rows shown from one row to the other, both included, in order.
export function clickSelection(
  current: TreeSelection,
  id: string,
  keys: ClickKeys,
  range: (from: string, to: string) => string[],
): TreeSelection {
  if (keys.shift && current.anchor !== null) return { ids: new Set(range(current.anchor, id)), anchor: current.anchor };
  if (keys.ctrl) {
    const ids = new Set(current.ids);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    return { ids, anchor: id };
  }
  if (current.ids.size === 1 && current.ids.has(id) && current.anchor === id) return current;
  return { ids: new Set([id]), anchor: id };
}
