// A section of the main window, titled by its header.
import type { ReactNode } from "react";

export default function RoutedScreen({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <main className="screen">
      <header className="screen-header">
        <h2>{title}</h2>
      </header>
      {children}
    </main>
  );
}
