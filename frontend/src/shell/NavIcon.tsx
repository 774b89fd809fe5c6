// The sidebar's line drawings on a 24 by 24 grid, stroked in the text colour.
import type { ReactElement } from "react";
import type { Route } from "./navItems";

const drawings: Record<Route, ReactElement> = {
  // a house with a door
  home: (
    <>
      <path d="M3 10.5 12 3l9 7.5" />
      <path d="M5 9v12h14V9" />
      <path d="M10 21v-6h4v6" />
    </>
  ),
  // books side by side, the last one leaning
  library: (
    <>
      <rect x="3" y="4" width="4" height="16" rx="1" />
      <rect x="8" y="4" width="4" height="16" rx="1" />
      <path d="m14 5.5 3.9-1 4.1 15.5-3.9 1z" />
    </>
  ),
  // a list drawn as a tree
  crates: (
    <>
      <path d="M4 4h6" />
      <path d="M7 4v14h4" />
      <path d="M7 11h4" />
      <path d="M14 11h6" />
      <path d="M14 18h6" />
    </>
  ),
  // an arrow pointing down into a tray
  download: (
    <>
      <path d="M12 3v12" />
      <path d="m7 10 5 5 5-5" />
      <path d="M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4" />
    </>
  ),
  // a magnifying glass
  search: (
    <>
      <circle cx="11" cy="11" r="7" />
      <path d="m20 20-4-4" />
    </>
  ),
  // two arrows turning in a circle
  sync: (
    <>
      <path d="M20 12a8 8 0 0 0-14.3-4.9" />
      <path d="M5 3v4.5h4.5" />
      <path d="M4 12a8 8 0 0 0 14.3 4.9" />
      <path d="M19 21v-4.5h-4.5" />
    </>
  ),
  // two overlapping rounded squares
  duplicates: (
    <>
      <rect x="8" y="8" width="13" height="13" rx="2" />
      <path d="M16 8V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h3" />
    </>
  ),
  // an electric plug
  integrations: (
    <>
      <path d="M9 2v5" />
      <path d="M15 2v5" />
      <path d="M6 7h12v4a6 6 0 0 1-12 0z" />
      <path d="M12 17v5" />
    </>
  ),
  // a person's head and shoulders
  profile: (
    <>
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21a8 8 0 0 1 16 0" />
    </>
  ),
  // a gear wheel
  settings: (
    <>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1" />
      <circle cx="12" cy="12" r="7" />
    </>
  ),
};

export default function NavIcon({ route }: { route: Route }) {
  return (
    <svg
      width={18}
      height={18}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {drawings[route]}
    </svg>
  );
}
