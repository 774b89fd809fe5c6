import { describe, expect, it, vi } from "vitest";
import type { AccountUser, AppConfig, BootstrapResult, VersionCheck } from "./records";
import { decideStartup } from "./startup";

const user = { id: "u1", display_name: "DJ Teste" } as AccountUser;

function versionCheck(flags: Partial<VersionCheck>): VersionCheck {
  return {
    update_available: false,
    mandatory: false,
    current_version: "0.1.1",
    latest_version: "0.2.0",
    download_url: null,
    release_notes: null,
    ...flags,
  };
}

function bootstrap(changes: Partial<BootstrapResult> & { available?: boolean }): BootstrapResult {
  const { available = true, ...rest } = changes;
  return {
    service: { available, maintenance_message: null },
    user,
    config: { terms_url: null, privacy_url: null },
    version_check: null,
    terms_acceptance_required: false,
    ...rest,
  };
}

const finished = { onboarding_completed: true } as AppConfig;
const unfinished = { onboarding_completed: false } as AppConfig;

describe("the start-up decision", () => {
  const mandatory = versionCheck({ mandatory: true, update_available: true });
  const optional = versionCheck({ update_available: true });
  // name, bootstrap reply, get_config reply, expected status, whether get_config is asked
  const cases: [string, BootstrapResult, AppConfig, string, boolean][] = [
    [
      "maintenance wins over everything",
      bootstrap({ available: false, user: null, version_check: mandatory, terms_acceptance_required: true }),
      unfinished,
      "maintenance",
      false,
    ],
    ["a mandatory update wins over sign-in", bootstrap({ user: null, version_check: mandatory }), finished, "update-required", false],
    ["no user signs in", bootstrap({ user: null, terms_acceptance_required: true }), unfinished, "login", false],
    ["the terms come before the wizard", bootstrap({ terms_acceptance_required: true }), unfinished, "terms", false],
    ["an unfinished wizard comes before an optional update", bootstrap({ version_check: optional }), unfinished, "onboarding", true],
    ["an optional update for a user who is through", bootstrap({ version_check: optional }), finished, "optional-update", true],
    ["no version check never offers an update", bootstrap({ version_check: null }), finished, "ready", true],
    ["nothing to do opens the main window", bootstrap({ version_check: versionCheck({}) }), finished, "ready", true],
  ];

  it.each(cases)("%s", async (_name, reply, config, expected, asksConfig) => {
    const getConfig = vi.fn(async () => config);
    const outcome = await decideStartup({ bootstrapApp: async () => reply, getConfig });
    expect(outcome.rootStatus).toEqual({ status: expected });
    expect(outcome.bootstrap).toBe(reply);
    expect(getConfig).toHaveBeenCalledTimes(asksConfig ? 1 : 0);
  });

  it("shows the error text of a failed bootstrap and keeps no result", async () => {
    const getConfig = vi.fn(async () => finished);
    const outcome = await decideStartup({
      bootstrapApp: () => Promise.reject("Falha ao consultar o servidor: error sending request"),
      getConfig,
    });
    expect(outcome).toEqual({
      rootStatus: { status: "error", message: "Falha ao consultar o servidor: error sending request" },
      bootstrap: null,
    });
    expect(getConfig).not.toHaveBeenCalled();
  });

  it("shows the error text of a failed get_config and keeps the bootstrap result", async () => {
    const reply = bootstrap({});
    const outcome = await decideStartup({
      bootstrapApp: async () => reply,
      getConfig: () => Promise.reject("Permission denied"),
    });
    expect(outcome).toEqual({ rootStatus: { status: "error", message: "Permission denied" }, bootstrap: reply });
  });
});
