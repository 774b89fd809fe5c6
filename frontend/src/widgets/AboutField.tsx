// One feature described on "Início": a plain title over its text.
import type { ReactNode } from "react";

export default function AboutField({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="field">
      <label>{title}</label>
      {children}
    </div>
  );
}
