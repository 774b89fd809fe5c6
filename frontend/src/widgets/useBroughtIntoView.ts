import { useLayoutEffect, useRef } from "react";

// Scrolls the element into view when it appears and whenever `shown` changes: a notice may sit
// far below the button that caused it, out of the window.
export function useBroughtIntoView<T extends HTMLElement>(shown: unknown) {
  const element = useRef<T>(null);
  useLayoutEffect(() => {
    element.current?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [shown]);
  return element;
}
