// A list that draws only the rows on screen inside its own scrolling box. Rows may differ in
// height: each drawn row is measured, the others count with the estimate.
import { Fragment, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { windowRange } from "./windowRange";

interface Props<T> {
  items: readonly T[];
  estimatedHeight: number;
  maxHeight: number;
  itemKey(item: T, index: number): string;
  renderItem(item: T, index: number): ReactNode;
  as?: "ul" | "div";
  className?: string;
}

const kMargin = 600;

export default function WindowedList<T>({ items, estimatedHeight, maxHeight, itemKey, renderItem, as = "div", className }: Props<T>) {
  const list = useRef<HTMLElement>(null);
  const measured = useRef(new Map<string, number>());
  const [scrollTop, setScrollTop] = useState(0);
  const [, setMeasures] = useState(0);

  const heights = items.map((item, index) => measured.current.get(itemKey(item, index)) ?? estimatedHeight);
  const range = windowRange(heights, scrollTop, maxHeight, kMargin);

  useLayoutEffect(() => {
    const rows = list.current?.children;
    if (!rows) return;
    let changed = false;
    for (let i = 0; i < rows.length && range.start + i < items.length; i++) {
      const key = itemKey(items[range.start + i], range.start + i);
      const height = (rows[i] as HTMLElement).offsetHeight;
      if (measured.current.get(key) !== height) {
        measured.current.set(key, height);
        changed = true;
      }
    }
    if (changed) setMeasures((count) => count + 1);
  });

  const List = as;
  return (
    <div className="windowed-list" style={{ maxHeight, overflowY: "auto" }} onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
      <List
        ref={list as never}
        className={className}
        style={{ paddingTop: range.before, paddingBottom: range.after }}
      >
        {items.slice(range.start, range.end).map((item, offset) => (
          <Fragment key={itemKey(item, range.start + offset)}>{renderItem(item, range.start + offset)}</Fragment>
        ))}
      </List>
    </div>
  );
}
