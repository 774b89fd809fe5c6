// A centred screen that opens with the large logo: the entry screens, the wizard and "Início".
import type { ReactNode } from "react";
import logoUrl from "../assets/tavix-logo-interno.png";

export default function FullPageScreen({ children }: { children: ReactNode }) {
  return (
    <main className="screen home">
      <img className="home-logo" src={logoUrl} alt="Tavix" />
      {children}
    </main>
  );
}
