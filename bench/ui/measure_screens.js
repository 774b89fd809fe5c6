// Runs inside the page (window or browser): drives the real screens by their buttons and rows
// and times each step from the click to the next frame painted with its result. Each step also
// reports the longest stretch without a 10 ms timer tick and without an animation frame (what
// WebKit has in place of long tasks) and, where the browser has them, the longest "longtask".
// Defines `tavixScreens`, whose steps the driver calls one by one.
(function () {
  const STEP_TIMEOUT_MS = 300000;

  function startProbes() {
    const begun = performance.now();
    const probe = { tick: begun, frame: begun, longestTick: 0, longestFrame: 0, longTask: null };
    const timer = setInterval(() => {
      const now = performance.now();
      probe.longestTick = Math.max(probe.longestTick, now - probe.tick);
      probe.tick = now;
    }, 10);
    let frameRequest = 0;
    const onFrame = () => {
      const now = performance.now();
      probe.longestFrame = Math.max(probe.longestFrame, now - probe.frame);
      probe.frame = now;
      frameRequest = requestAnimationFrame(onFrame);
    };
    frameRequest = requestAnimationFrame(onFrame);
    let observer = null;
    if ((PerformanceObserver.supportedEntryTypes ?? []).includes("longtask")) {
      probe.longTask = 0;
      observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) probe.longTask = Math.max(probe.longTask, entry.duration);
      });
      observer.observe({ type: "longtask" });
    }
    probe.stop = () => {
      // The stretch still running when the step ends counts too.
      const now = performance.now();
      probe.longestTick = Math.max(probe.longestTick, now - probe.tick);
      probe.longestFrame = Math.max(probe.longestFrame, now - probe.frame);
      clearInterval(timer);
      cancelAnimationFrame(frameRequest);
      if (observer !== null) {
        for (const entry of observer.takeRecords()) probe.longTask = Math.max(probe.longTask, entry.duration);
        observer.disconnect();
      }
      return {
        longest_timer_gap_ms: probe.longestTick,
        longest_frame_gap_ms: probe.longestFrame,
        longest_longtask_ms: probe.longTask,
      };
    };
    return probe;
  }

  // Resolves once `condition()` holds after a change of the page, with the time it first held.
  function whenTrue(condition, what) {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (!condition()) return false;
        observer.disconnect();
        clearTimeout(giveUp);
        resolve(performance.now());
        return true;
      };
      const observer = new MutationObserver(check);
      const giveUp = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`timed out waiting for ${what}`));
      }, STEP_TIMEOUT_MS);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      check();
    });
  }

  // After the frame that shows the change: its style, layout and paint are in the figure.
  const painted = () =>
    new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));

  async function step(what, act, condition) {
    const probe = startProbes();
    const started = performance.now();
    act();
    const changed = await whenTrue(condition, what);
    const shown = await painted();
    return { ms: shown - started, dom_ms: changed - started, ...probe.stop() };
  }

  const all = (selector) => Array.from(document.querySelectorAll(selector));
  const byText = (selector, text) => all(selector).find((element) => element.textContent.trim() === text) ?? null;
  function button(text) {
    const found = byText("button", text);
    if (found === null) throw new Error(`no button "${text}"`);
    return found;
  }
  const heading = (text) => byText("h1, h2, h3", text) !== null;
  const rowNames = () => all(".crate-tree-row").map((row) => row.getAttribute("data-row-name")).join("\n");

  async function openSection(label, title, ready = () => true) {
    const link = all(".app-sidebar-link").find((element) => element.textContent.trim() === label);
    if (link === undefined) throw new Error(`no sidebar entry "${label}"`);
    link.click();
    await whenTrue(() => heading(title) && ready(), `the screen "${title}"`);
  }

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const worst = (steps, key) => Math.max(...steps.map((figures) => figures[key] ?? 0));
  function summary(steps) {
    return {
      median_ms: median(steps.map((figures) => figures.ms)),
      max_ms: Math.max(...steps.map((figures) => figures.ms)),
      longest_timer_gap_ms: worst(steps, "longest_timer_gap_ms"),
      longest_frame_gap_ms: worst(steps, "longest_frame_gap_ms"),
      longest_longtask_ms: steps[0].longest_longtask_ms === null ? null : worst(steps, "longest_longtask_ms"),
    };
  }

  window.tavixScreens = {
    // The main window is up once the sidebar is.
    signedIn: () => whenTrue(() => all(".app-sidebar-link").length > 0, "the sidebar").then(() => true),

    async syncPreview() {
      const previewButton = () => byText("button", "Preview");
      await openSection("Sincronização", "Sincronizar músicas", () => previewButton()?.disabled === false);
      return step("the change list", () => previewButton().click(), () =>
        document.querySelector(".changes-list .crate-row") !== null && previewButton() !== null,
      );
    },

    async cratesTree() {
      const probe = startProbes();
      const started = performance.now();
      await openSection("Crates", "Crates", () => document.querySelector(".crate-tree-row") !== null);
      const changed = performance.now();
      const shown = await painted();
      const rows = all(".crate-tree-row").length;
      return { ms: shown - started, dom_ms: changed - started, rows_drawn: rows, ...probe.stop() };
    },

    // Closes and opens the first crate row, then selects rows further down; each `times` times.
    async crateRows(times) {
      const crate = () => document.querySelector(".crate-tree-row .chevron")?.closest(".crate-tree-row") ?? null;
      if (crate() === null) throw new Error("no crate row with a chevron");
      const closes = [];
      const opens = [];
      for (let round = 0; round < times; round++) {
        for (const list of [closes, opens]) {
          const before = rowNames();
          const toggle = () => crate().querySelector(".chevron").click();
          list.push(await step("the toggled crate", toggle, () => rowNames() !== before));
        }
      }
      const selects = [];
      for (let round = 0; round < times; round++) {
        const index = 2 + round;
        const target = all(".crate-tree-row")[index];
        const name = target.getAttribute("data-row-name");
        selects.push(
          await step("the selected row", () => target.click(), () => {
            const row = all(".crate-tree-row")[index];
            return row?.getAttribute("data-row-name") === name && row.classList.contains("selected");
          }),
        );
      }
      return { close: summary(closes), open: summary(opens), select: summary(selects) };
    },

    // Opens the screen and clicks "Escolher…"; the driver answers the folder dialog.
    async duplicatesPick() {
      await openSection("Duplicados", "Músicas duplicadas");
      button("Escolher…").click();
      return true;
    },

    async duplicatesScan(folder) {
      await whenTrue(() => byText(".path-value", folder) !== null, "the chosen folder");
      const progressText = () => document.querySelector(".progress-section p")?.textContent ?? null;
      const changes = [];
      let last = null;
      const watcher = new MutationObserver(() => {
        const text = progressText();
        if (text !== null && text !== last) {
          last = text;
          changes.push(performance.now());
        }
      });
      watcher.observe(document.body, { subtree: true, childList: true, characterData: true });
      let scanEnded = 0;
      const probe = startProbes();
      const started = performance.now();
      button("Buscar duplicadas").click();
      const changed = await whenTrue(() => {
        const groupsDrawn = document.querySelector(".duplicate-group") !== null;
        // The progress is over once its text, having been drawn, is gone, or the groups are drawn.
        if (scanEnded === 0 && ((changes.length > 0 && progressText() === null) || groupsDrawn)) {
          scanEnded = performance.now();
        }
        return groupsDrawn;
      }, "the duplicate groups");
      const shown = await painted();
      const figures = { ms: shown - started, dom_ms: changed - started, ...probe.stop() };
      watcher.disconnect();
      // The text standing still counts from the click to the last text before the groups.
      const marks = [started, ...changes, scanEnded];
      let still = 0;
      for (let i = 1; i < marks.length; i++) still = Math.max(still, marks[i] - marks[i - 1]);
      const seconds = (scanEnded - started) / 1000;
      return {
        ...figures,
        groups_drawn: all(".duplicate-group").length,
        progress_changes: changes.length,
        progress_changes_per_s: seconds > 0 ? changes.length / seconds : null,
        progress_longest_still_ms: still,
      };
    },

    // Ticks the first copy's checkbox: click to the box and the delete button's count drawn.
    // The boxes stay disabled until the scan has let go of its progress events.
    async duplicateTick() {
      const box = document.querySelector(".duplicate-track-row input[type=checkbox]");
      if (box === null) throw new Error("no duplicate checkbox");
      await whenTrue(() => !box.disabled, "the checkbox enabled");
      return step("the ticked checkbox", () => box.click(), () =>
        box.checked && byText("button", "Excluir selecionadas (1) para a lixeira") !== null,
      );
    },
  };
})();
