// The page's root: runs the start-up decision and shows the screen it leads to.
import { useCallback, useEffect, useRef, useState } from "react";
import { bootstrapApp, getConfig } from "../bridge";
import { CrateDraftStore, holdLeavingWhilePending } from "../crates/crateDraft";
import OnboardingScreen from "../onboarding/OnboardingScreen";
import type { BootstrapResult } from "../records";
import LoadingScreen from "../screens/LoadingScreen";
import LoginScreen from "../screens/LoginScreen";
import MaintenanceScreen from "../screens/MaintenanceScreen";
import StartupErrorScreen from "../screens/StartupErrorScreen";
import TermsScreen from "../screens/TermsScreen";
import UpdateScreen from "../screens/UpdateScreen";
import { decideStartup, type RootStatus } from "../startup";
import AppShell from "./AppShell";
import type { Route } from "./navItems";
import RouteScreen from "./RouteScreen";

export default function AppRoot() {
  const [rootStatus, setRootStatus] = useState<RootStatus>({ status: "loading" });
  const [bootstrap, setBootstrap] = useState<BootstrapResult | null>(null);
  const [route, setRoute] = useState<Route>("home");
  // A failed sign-out, shown by the screen that the rerun after it leads to.
  const [signOutError, setSignOutError] = useState<string | null>(null);
  // The crates screen's pending edits outlive its route, until applied or discarded.
  const [crateDrafts] = useState(() => new CrateDraftStore());
  // Only the latest run may set the status: an older one that answers late is dropped.
  const latestRun = useRef(0);

  const rerun = useCallback(async (carriedError: string | null = null) => {
    const run = ++latestRun.current;
    setSignOutError(carriedError);
    setRootStatus({ status: "loading" });
    const outcome = await decideStartup({ bootstrapApp, getConfig });
    if (run !== latestRun.current) return;
    if (outcome.bootstrap !== null) setBootstrap(outcome.bootstrap);
    setRootStatus(outcome.rootStatus);
  }, []);

  useEffect(() => {
    void rerun();
  }, [rerun]);

  useEffect(() => {
    const onLeaving = (event: BeforeUnloadEvent) => holdLeavingWhilePending(crateDrafts, event);
    window.addEventListener("beforeunload", onLeaving);
    return () => window.removeEventListener("beforeunload", onLeaving);
  }, [crateDrafts]);

  const retry = () => void rerun();
  const navigate = (next: Route) => {
    setSignOutError(null);
    setRoute(next);
  };

  switch (rootStatus.status) {
    case "loading":
      return <LoadingScreen />;
    case "error":
      return <StartupErrorScreen message={rootStatus.message} onRetry={retry} />;
    case "maintenance":
      return <MaintenanceScreen message={bootstrap?.service.maintenance_message ?? null} onRetry={retry} />;
    case "update-required":
      return bootstrap?.version_check ? <UpdateScreen versionCheck={bootstrap.version_check} isMandatory /> : null;
    case "optional-update":
      return bootstrap?.version_check ? (
        <UpdateScreen
          versionCheck={bootstrap.version_check}
          isMandatory={false}
          onContinue={() => setRootStatus({ status: "ready" })}
        />
      ) : null;
    case "login":
      return <LoginScreen config={bootstrap?.config ?? null} onSignedIn={retry} initialError={signOutError} />;
    case "terms":
      return <TermsScreen config={bootstrap?.config ?? null} onAccepted={retry} />;
    case "onboarding":
      return <OnboardingScreen user={bootstrap?.user ?? null} onFinished={retry} />;
    case "ready":
      return (
        <AppShell route={route} onNavigate={navigate}>
          <RouteScreen
            route={route}
            user={bootstrap?.user ?? null}
            onNavigate={navigate}
            onRerun={retry}
            onSignedOut={(failure) => void rerun(failure)}
            signOutError={signOutError}
            crateDrafts={crateDrafts}
          />
        </AppShell>
      );
  }
}
