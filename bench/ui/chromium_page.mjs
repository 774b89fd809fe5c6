// node chromium_page.mjs URL PLAN_JSON: opens the loopback page in Debian's Chromium, runs
// measure_page.js (the page bridge) and then the screens' steps of measure_screens.js there,
// and prints the figures as one JSON line.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../../frontend/e2e-screens/support.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const [url, planJson] = process.argv.slice(2);
const plan = JSON.parse(planJson);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 700 } });
  page.setDefaultTimeout(300000);
  // The folder dialog is the desktop's: its answer comes from here, as the screen tests do.
  await page.route("**/__tavix/invoke*", (route) =>
    route.request().postDataJSON()?.cmd === "pick_duplicates_folder"
      ? route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: plan.duplicates }) })
      : route.fallback(),
  );
  await page.goto(url);
  await page.waitForFunction(() => typeof window.__TAVIX__?.invoke === "function");
  // Evaluated, not added as a script tag: the page's policy refuses inline scripts.
  await page.evaluate(readFileSync(join(here, "measure_page.js"), "utf8"));
  const figures = await page.evaluate((plan) => window.tavixMeasure(plan), plan);
  await page.evaluate(readFileSync(join(here, "measure_screens.js"), "utf8"));
  await page.evaluate(() => window.tavixScreens.signedIn());
  // A step that fails is reported as such; the steps after it still run.
  const attempt = (step, arg) =>
    page.evaluate(step, arg).catch((failure) => ({ error: String(failure).split("\n")[0] }));
  figures.screens = {
    sync_preview: await attempt(() => window.tavixScreens.syncPreview()),
    crates_tree: await attempt(() => window.tavixScreens.cratesTree()),
    crate_rows: await attempt((times) => window.tavixScreens.crateRows(times), plan.row_repeats),
  };
  await page.evaluate(() => window.tavixScreens.duplicatesPick());
  figures.screens.duplicates_scan = await attempt(
    (folder) => window.tavixScreens.duplicatesScan(folder),
    plan.duplicates,
  );
  figures.screens.duplicate_tick = await attempt(() => window.tavixScreens.duplicateTick());
  console.log(JSON.stringify(figures));
} finally {
  await browser.close();
}
