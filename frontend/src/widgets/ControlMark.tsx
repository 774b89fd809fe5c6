// The marks on the app's controls, drawn rather than typed: a symbol such as the pause sign is
// missing from the fonts many systems install, and shows as an empty box there.
import type { ReactElement } from "react";

export type ControlMarkKind = "play" | "pause" | "busy" | "open" | "closed";

const drawings: Record<ControlMarkKind, ReactElement> = {
  // a triangle pointing right
  play: <path d="M5 3.5v9l8-4.5z" />,
  // two upright bars
  pause: (
    <>
      <rect x="4" y="3.5" width="2.8" height="9" rx="0.6" />
      <rect x="9.2" y="3.5" width="2.8" height="9" rx="0.6" />
    </>
  ),
  // three dots in a row
  busy: (
    <>
      <circle cx="3.5" cy="8" r="1.4" />
      <circle cx="8" cy="8" r="1.4" />
      <circle cx="12.5" cy="8" r="1.4" />
    </>
  ),
  // a small triangle pointing down
  open: <path d="M4 6h8l-4 5z" />,
  // a small triangle pointing right
  closed: <path d="M6 4v8l5-4z" />,
};

export default function ControlMark({ kind, size = 16 }: { kind: ControlMarkKind; size?: number }) {
  return (
    <svg
      className="control-mark"
      data-mark={kind}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="currentColor"
      aria-hidden="true"
    >
      {drawings[kind]}
    </svg>
  );
}
