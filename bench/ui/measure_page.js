// Runs inside the page (window or browser): times commands through the page bridge as the
// screens call them, and how long the page goes without a turn of its event loop meanwhile.
// Defines `tavixMeasure(plan)`, which resolves to the figures.
window.tavixMeasure = async function (plan) {
  const bridge = window.__TAVIX__;
  const results = {};
  // The longest stretch without a 10 ms timer firing: the page's longest task, roughly.
  function startProbe() {
    const probe = { last: performance.now(), longest: 0, stop: null };
    const timer = setInterval(() => {
      const now = performance.now();
      probe.longest = Math.max(probe.longest, now - probe.last);
      probe.last = now;
    }, 10);
    probe.stop = () => clearInterval(timer);
    return probe;
  }
  async function listen(event, onPayload) {
    const handler = bridge.transformCallback((message) => onPayload(message.payload));
    const eventId = await bridge.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
    return () => bridge.invoke("plugin:event|unlisten", { event, eventId });
  }

  let probe = startProbe();
  let started = performance.now();
  const preview = await bridge.invoke("preview_sync", { request: plan.sync });
  results.preview_reply_ms = performance.now() - started;
  results.preview_longest_task_ms = probe.longest;
  results.preview_changes = preview.changes.length;
  probe.stop();

  const arrivals = [];
  const stop = await listen("duplicates-scan-progress", () => arrivals.push(performance.now()));
  probe = startProbe();
  started = performance.now();
  const scan = await bridge.invoke("scan_duplicates", { folderPath: plan.duplicates });
  results.scan_reply_ms = performance.now() - started;
  results.scan_longest_task_ms = probe.longest;
  probe.stop();
  await new Promise((resolve) => setTimeout(resolve, 200));
  await stop();
  results.scan_groups = scan.groups.length;
  results.scan_events_seen = arrivals.length;
  let gap = 0;
  for (let i = 1; i < arrivals.length; i++) gap = Math.max(gap, arrivals[i] - arrivals[i - 1]);
  results.scan_longest_event_gap_ms = gap;
  return results;
};
