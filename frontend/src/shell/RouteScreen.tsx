// The screen of the main window's current route.
import type { CrateDraftStore } from "../crates/crateDraft";
import type { AccountUser } from "../records";
import DownloadsScreen from "../screens/DownloadsScreen";
import DuplicatesScreen from "../screens/DuplicatesScreen";
import CratesScreen from "../screens/CratesScreen";
import HomeScreen from "../screens/HomeScreen";
import IntegrationsScreen from "../screens/IntegrationsScreen";
import LibraryScreen from "../screens/LibraryScreen";
import PlaceholderScreen from "../screens/PlaceholderScreen";
import ProfileScreen from "../screens/ProfileScreen";
import SearchScreen from "../screens/SearchScreen";
import SettingsScreen from "../screens/SettingsScreen";
import SyncScreen from "../screens/SyncScreen";
import { labelOf, type Route } from "./navItems";

interface Props {
  route: Route;
  user: AccountUser | null;
  onNavigate(route: Route): void;
  onRerun(): void;
  onSignedOut(failure: string | null): void;
  signOutError: string | null;
  crateDrafts: CrateDraftStore;
}

export default function RouteScreen({ route, user, onNavigate, onRerun, onSignedOut, signOutError, crateDrafts }: Props) {
  switch (route) {
    case "home":
      return <HomeScreen />;
    case "library":
      return <LibraryScreen />;
    case "duplicates":
      return <DuplicatesScreen />;
    case "search":
      return <SearchScreen />;
    case "profile":
      return <ProfileScreen user={user} onSaved={onRerun} />;
    case "crates":
      return <CratesScreen onOpenSync={() => onNavigate("sync")} drafts={crateDrafts} />;
    case "download":
      return <DownloadsScreen onOpenSettings={() => onNavigate("settings")} />;
    case "sync":
      return <SyncScreen onOpenSettings={() => onNavigate("settings")} />;
    case "integrations":
      return <IntegrationsScreen />;
    case "settings":
      return <SettingsScreen onSignedOut={onSignedOut} initialError={signOutError} />;
    default:
      // Sections whose screens come with their own work: their title only, for now.
      return <PlaceholderScreen title={labelOf(route)} />;
  }
}
