// node chromium_page.mjs URL PLAN_JSON: opens the loopback page in Debian's Chromium, runs
// measure_page.js there and prints its figures as one JSON line.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../frontend/package.json"));
const { chromium } = require("playwright-core");

const [url, planJson] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: process.env.TAVIX_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => typeof window.__TAVIX__?.invoke === "function");
  // Evaluated, not added as a script tag: the page's policy refuses inline scripts.
  await page.evaluate(readFileSync(join(here, "measure_page.js"), "utf8"));
  const figures = await page.evaluate((plan) => window.tavixMeasure(plan), JSON.parse(planJson));
  console.log(JSON.stringify(figures));
} finally {
  await browser.close();
}
