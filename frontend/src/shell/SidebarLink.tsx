import type { NavItem, Route } from "./navItems";
import NavIcon from "./NavIcon";

interface Props {
  item: NavItem;
  currentRoute: Route;
  onNavigate(route: Route): void;
}

export default function SidebarLink({ item, currentRoute, onNavigate }: Props) {
  const isActive = item.route === currentRoute;
  return (
    <li>
      <button
        type="button"
        className={isActive ? "app-sidebar-link active" : "app-sidebar-link"}
        aria-current={isActive ? "page" : undefined}
        onClick={() => {
          if (!isActive) onNavigate(item.route);
        }}
      >
        <NavIcon route={item.route} />
        <span>{item.label}</span>
      </button>
    </li>
  );
}
