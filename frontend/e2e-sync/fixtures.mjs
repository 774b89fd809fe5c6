// What the sync and crates tests share: a generated music folder and Serato folder, and the
// program's main window reached with a signed-in session answered in the page.
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { App, stubCommand } from "../e2e-screens/support.mjs";

// Relative file paths of the generated music folder.
export const LIBRARY = [
  "root-track.mp3",
  "House/house-1.mp3",
  "House/house-2.mp3",
  "House/Deep/deep-1.mp3",
  "Techno/techno-1.mp3",
  "Techno/techno-2.mp3",
  "Ambient/ambient-1.mp3",
  "Ambient/notes.txt",
];

export class Library {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), "tavix-e2e-sync-"));
    this.music = join(this.root, "Musicas");
    this.serato = join(this.root, "_Serato_");
    mkdirSync(this.serato, { recursive: true });
    for (const path of LIBRARY) this.addFile(path);
  }

  addFile(relative) {
    const path = join(this.music, relative);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, "not really audio");
    return path;
  }

  crateFiles() {
    return readdirSync(join(this.serato, "Subcrates")).sort();
  }

  remove() {
    rmSync(this.root, { recursive: true, force: true });
  }
}

const signedInUser = {
  id: "user-1",
  spotify_id: "dj-teste",
  email: null,
  display_name: "DJ Teste",
  avatar_url: null,
  country: null,
  roles: [],
  locale: "pt-BR",
  last_login_at: null,
  artist_name: null,
  city: null,
  bio: null,
  music_styles: [],
  event_types: [],
  link_instagram: null,
  link_soundcloud: null,
  link_mixcloud: null,
  link_youtube: null,
  link_website: null,
};

export function startApp(library) {
  return App.start({
    config: {
      music_library_path: library.music,
      serato_library_path: library.serato,
      sort_alphabetically: true,
      onboarding_completed: true,
    },
  });
}

// The start-up decision's data comes from the page here: these tests are about the folders.
export async function openMainWindow(browser, app, viewport = { width: 800, height: 700 }) {
  const page = await browser.newPage({ viewport });
  await page.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.__cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  await stubCommand(
    page,
    "bootstrap_app",
    {
      ok: {
        service: { available: true, maintenance_message: null },
        user: signedInUser,
        config: null,
        version_check: null,
        terms_acceptance_required: false,
      },
    },
    { times: 1000 },
  );
  await page.goto(app.pageUrl);
  await page.getByRole("button", { name: "Início", exact: true }).waitFor();
  return page;
}

export function openSection(page, label) {
  return page.locator(".app-sidebar-link", { hasText: label }).click();
}
