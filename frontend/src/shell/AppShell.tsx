// The main window: the sidebar of sections and the screen of the current route.
import type { ReactNode } from "react";
import logoUrl from "../assets/tavix-logo-interno.png";
import { footerNavItems, mainNavItems, type Route } from "./navItems";
import SidebarLink from "./SidebarLink";

interface Props {
  route: Route;
  onNavigate(route: Route): void;
  children: ReactNode;
}

export default function AppShell({ route, onNavigate, children }: Props) {
  return (
    <div className="app-shell">
      <nav className="app-sidebar">
        <img className="app-sidebar-logo" src={logoUrl} alt="Tavix" />
        <ul className="app-sidebar-nav">
          {mainNavItems.map((item) => (
            <SidebarLink key={item.route} item={item} currentRoute={route} onNavigate={onNavigate} />
          ))}
        </ul>
        <ul className="app-sidebar-nav app-sidebar-nav-footer">
          {footerNavItems.map((item) => (
            <SidebarLink key={item.route} item={item} currentRoute={route} onNavigate={onNavigate} />
          ))}
        </ul>
      </nav>
      {/* One scrolling box per route: a new route opens at its top. */}
      <div className="app-content" key={route}>
        {children}
      </div>
    </div>
  );
}
