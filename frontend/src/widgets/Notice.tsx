// A notice that an action caused: brought into view when it appears or what it shows changes,
// and announced to screen readers (a failure at once, a success when the reader is idle).
import type { ReactNode } from "react";
import { useBroughtIntoView } from "./useBroughtIntoView";

interface Props {
  tone: "error" | "success";
  // What the notice stands for (its text, the record it tells of): a new value brings it into
  // view again.
  shown: unknown;
  children: ReactNode;
}

export default function Notice({ tone, shown, children }: Props) {
  const element = useBroughtIntoView<HTMLDivElement>(shown);
  const isError = tone === "error";
  return (
    <div
      ref={element}
      className={isError ? "banner banner-error" : "banner banner-success"}
      role={isError ? "alert" : "status"}
      aria-live={isError ? "assertive" : "polite"}
    >
      {children}
    </div>
  );
}
