// The sections of the main window and the sidebar's two lists of entries.

export type Route =
  | "home"
  | "library"
  | "crates"
  | "download"
  | "search"
  | "sync"
  | "duplicates"
  | "integrations"
  | "profile"
  | "settings";

export interface NavItem {
  route: Route;
  label: string;
}

export const mainNavItems: readonly NavItem[] = [
  { route: "home", label: "Início" },
  { route: "library", label: "Biblioteca" },
  { route: "crates", label: "Crates" },
  { route: "download", label: "Downloads" },
  { route: "search", label: "Pesquisa" },
  { route: "sync", label: "Sincronização" },
  { route: "duplicates", label: "Duplicados" },
  { route: "integrations", label: "Integrações" },
];

export const footerNavItems: readonly NavItem[] = [
  { route: "profile", label: "Perfil" },
  { route: "settings", label: "Configurações" },
];

export function labelOf(route: Route): string {
  return [...mainNavItems, ...footerNavItems].find((item) => item.route === route)?.label ?? "";
}
