// The start-up decision: which full-page screen, if any, comes before the main window.
import { errorText } from "./bridge";
import type { AppConfig, BootstrapResult } from "./records";

export type RootStatus =
  | { status: "loading" }
  | { status: "maintenance" }
  | { status: "update-required" }
  | { status: "login" }
  | { status: "terms" }
  | { status: "onboarding" }
  | { status: "optional-update" }
  | { status: "ready" }
  | { status: "error"; message: string };

export interface StartupCommands {
  bootstrapApp(): Promise<BootstrapResult>;
  getConfig(): Promise<AppConfig>;
}

export interface StartupOutcome {
  rootStatus: RootStatus;
  // The reply of `bootstrap_app`, also when a later `get_config` failed; none when it failed.
  bootstrap: BootstrapResult | null;
}

export async function decideStartup(commands: StartupCommands): Promise<StartupOutcome> {
  let bootstrap: BootstrapResult;
  try {
    bootstrap = await commands.bootstrapApp();
  } catch (error) {
    return { rootStatus: failure(error), bootstrap: null };
  }
  const decided = (rootStatus: RootStatus): StartupOutcome => ({ rootStatus, bootstrap });
  if (!bootstrap.service.available) return decided({ status: "maintenance" });
  if (bootstrap.version_check?.mandatory === true) return decided({ status: "update-required" });
  if (bootstrap.user === null) return decided({ status: "login" });
  if (bootstrap.terms_acceptance_required) return decided({ status: "terms" });
  let config: AppConfig;
  try {
    config = await commands.getConfig();
  } catch (error) {
    return decided(failure(error));
  }
  if (!config.onboarding_completed) return decided({ status: "onboarding" });
  if (bootstrap.version_check?.update_available === true) return decided({ status: "optional-update" });
  return decided({ status: "ready" });
}

function failure(error: unknown): RootStatus {
  return { status: "error", message: errorText(error) };
}
