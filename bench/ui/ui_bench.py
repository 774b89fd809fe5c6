#!/usr/bin/env python3
"""ui_bench.py BUILD_DIR [TRACKS FOLDERS MP3S]: the 100,000-track library end to end.

Builds a music tree (TRACKS empty tracks in FOLDERS leaf folders) and a tree of MP3S tagged
MP3s in a temporary folder, then prints, in one run and beside `find` on the same tree:
tavix-invoke's preview_sync, first and second run_sync and scan_duplicates (time and peak
memory); then, in one run of the app each, in the real window (WebKitWebDriver, under the
caller's display) and in Chromium through --loopback, signed in through the development
service: the same preview and scan called through the page bridge, and the screens driven
by their buttons and rows (Sync "Preview" to the change list, the crate tree shown, a crate
closed, opened and selected, a duplicate scan to its groups with the rate of its progress
text, a duplicate's checkbox ticked), each with the page's longest task and, in the window,
the GTK thread's longest stall; and the memory of the app and its WebKit process after all
of it. Every figure is printed beside its target. Run on demand (under xvfb-run, inside
scripts/with-test-keyring.sh: run_sync starts the library upload), never by CTest; use
taskset to keep it off shared cores.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keeps the source tree clean
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "shell", "webkit"))
import webdriver  # noqa: E402
from gtk_ping import Heartbeat, tavix_windows  # noqa: E402

ROOT = os.path.join(HERE, "..", "..")
ROW_REPEATS = 3
SCRIPT_TIMEOUT_MS = 600000


def timed(argv, env=None, cwd=None):
    """Seconds and peak memory (MB) of one child process."""
    started = time.monotonic()
    child = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(argv)}")
    return seconds, usage.ru_maxrss / 1024


def median(runs):
    runs = sorted(runs)
    middle = runs[len(runs) // 2]
    return middle[0], max(peak for _, peak in runs)


def make_music_tree(root, tracks, folders):
    per_middle = (folders + 199) // 200
    for leaf in range(folders):
        folder = os.path.join(root, f"Genre {leaf // (10 * per_middle)}",
                              f"Artist {(leaf // per_middle) % 10}", f"Album {leaf % per_middle}")
        os.makedirs(folder, exist_ok=True)
        here = tracks // folders + (1 if leaf < tracks % folders else 0)
        for t in range(here):
            open(os.path.join(folder, f"Track {t} - Song.mp3"), "wb").close()


def process_memory_mb(pid):
    """Resident and peak memory of one process, from /proc."""
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(value.split()[0]) / 1024
    return figures


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        if parent == pid:
            found.append(int(entry))
            found.extend(children(int(entry)))
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def service_base_url(build):
    """The web service origin compiled into this build."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("TAVIX_API_BASE_URL:"):
                return line.split("=", 1)[1].strip()
    return "http://127.0.0.1:8787/api"


class DevService:
    """tools/dev-service on the build's port, answering every start-up as a signed-in user."""

    def __init__(self, base_url):
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/api", base_url)
        if match is None:
            raise SystemExit(f"this build talks to {base_url}, not to a local development service")
        self.origin = base_url[: -len("/api")]
        self.scratch = tempfile.mkdtemp(prefix="tavix-ui-bench-service-")
        ready = os.path.join(self.scratch, "ready")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tools", "dev-service", "dev_service.py"),
             "--port", match.group(1), "--ready-file", ready, "--quiet"])
        deadline = time.time() + 10
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.time() > deadline:
                self.stop()
                raise SystemExit(f"the development service did not start on port {match.group(1)}")
            time.sleep(0.05)
        query = "/api/app-config/bootstrap?version=0.1.1&platform=linux&arch=x64"
        body = dict(self._call(query)["data"], versionCheck=None,
                    user=dict(self._call("/dev/state")["user"], displayName="DJ Bench"))
        self._call("/dev/rules", {"method": "GET", "path": "/api/app-config/bootstrap", "status": 200,
                                  "body": json.dumps({"data": body})})

    def _call(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.origin + path, data=data,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            text = reply.read()
        return json.loads(text) if text else None

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        shutil.rmtree(self.scratch, ignore_errors=True)


def write_config(data_home, request):
    folder = os.path.join(data_home, "com.quorrel.tavix")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w") as config:
        json.dump(dict(request, onboarding_completed=True), config)


def answer_folder_dialog(folder):
    """Types `folder` into the desktop's folder dialog of the duplicates screen."""
    found = subprocess.run(["xdotool", "search", "--sync", "--name", "Selecionar pasta para buscar duplicadas"],
                           capture_output=True, text=True, timeout=60)
    dialog = found.stdout.split()[0]
    time.sleep(0.5)
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True)
    # Leave the "Recent" view first: it ignores a typed location. The entry completes the typed
    # folder with the start of its subfolders' names: Delete drops that selected part.
    for step in (["key", "alt+Home"], ["key", "ctrl+l"], ["type", "--delay", "40", folder + "/"],
                 ["key", "Delete"], ["key", "Return"]):
        subprocess.run(["xdotool"] + step, check=True)
        time.sleep(0.8)


def window_figures(tavix, env, plan):
    webdriver.REQUEST_TIMEOUT_S = SCRIPT_TIMEOUT_MS / 1000 + 60
    os.environ.update({k: v for k, v in env.items() if k == "XDG_DATA_HOME"})
    driver = webdriver.Driver(tavix, ["--automation"])
    heartbeat = None
    try:
        session = driver.session
        session.set_script_timeout(SCRIPT_TIMEOUT_MS)
        deadline = time.time() + 30
        while not session.execute("return typeof window.__TAVIX__?.invoke === 'function'"):
            if time.time() > deadline:
                raise SystemExit("the window's page did not load")
            time.sleep(0.2)
        try:
            heartbeat = Heartbeat(tavix_windows())
        except (RuntimeError, OSError, subprocess.SubprocessError) as failure:
            print(f"no GTK heartbeat: {failure}")

        def run(script, *args):
            if heartbeat is not None:
                heartbeat.take()
            try:
                figures = session.execute_async(
                    "const done = arguments[arguments.length - 1];"
                    f"Promise.resolve().then(() => {script}).then(done, (e) => done({{error: String(e)}}));",
                    *args)
            except Exception as failure:
                raise RuntimeError(f"{script}: {failure}") from None
            if isinstance(figures, dict) and "error" in figures:
                raise RuntimeError(f"{script}: {figures['error']}")
            if heartbeat is not None and isinstance(figures, dict):
                stall, answers = heartbeat.take()
                figures["gtk_longest_stall_ms"] = stall * 1000 if answers else None
            return figures

        with open(os.path.join(HERE, "measure_page.js")) as source:
            session.execute(source.read())
        figures = run("window.tavixMeasure(arguments[0])", plan)
        with open(os.path.join(HERE, "measure_screens.js")) as source:
            session.execute(source.read())
        run("window.tavixScreens.signedIn()")
        def attempt(script, *args):
            # A step that fails is reported as such; the steps after it still run.
            try:
                return run(script, *args)
            except RuntimeError as failure:
                return {"error": str(failure)}

        screens = {
            "sync_preview": attempt("window.tavixScreens.syncPreview()"),
            "crates_tree": attempt("window.tavixScreens.cratesTree()"),
            "crate_rows": attempt("window.tavixScreens.crateRows(arguments[0])", plan["row_repeats"]),
        }
        run("window.tavixScreens.duplicatesPick()")
        answer_folder_dialog(plan["duplicates"])
        screens["duplicates_scan"] = attempt("window.tavixScreens.duplicatesScan(arguments[0])", plan["duplicates"])
        screens["duplicate_tick"] = attempt("window.tavixScreens.duplicateTick()")
        figures["screens"] = screens
        app = next(p for p in children(driver.process.pid) if command_name(p) == "tavix")
        figures["tavix_memory_mb"] = process_memory_mb(app)
        web = [p for p in children(app) if command_name(p).startswith("WebKitWeb")]
        figures["webkit_memory_mb"] = [process_memory_mb(p) for p in web]
        return figures
    finally:
        if heartbeat is not None:
            heartbeat.stop()
        driver.stop()


def chromium_figures(tavix, env, plan):
    app = subprocess.Popen([tavix, "--loopback"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    try:
        url = app.stdout.readline().strip()
        done = subprocess.run(["node", os.path.join(HERE, "chromium_page.mjs"), url, json.dumps(plan)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(" ".join(done.stderr.strip().splitlines()[-12:]))
        figures = json.loads(done.stdout.strip().splitlines()[-1])
        figures["tavix_memory_mb"] = process_memory_mb(app.pid)
        return figures
    finally:
        app.terminate()
        app.wait(timeout=30)


def seconds_text(ms):
    return "-" if ms is None else f"{ms / 1000:.3f} s"


def page_task_text(figures):
    """The longest stalls of a step: the browser's longtask entry where it has one, the longest
    gap between 10 ms timer ticks and between animation frames, and the GTK thread's."""
    parts = []
    if figures.get("longest_longtask_ms") is not None:
        parts.append(f"task {figures['longest_longtask_ms'] / 1000:.3f}")
    parts.append(f"timer gap {figures['longest_timer_gap_ms'] / 1000:.3f}")
    if figures.get("longest_frame_gap_ms") is not None:
        parts.append(f"frame gap {figures['longest_frame_gap_ms'] / 1000:.3f}")
    if figures.get("gtk_longest_stall_ms") is not None:
        parts.append(f"GTK {figures['gtk_longest_stall_ms'] / 1000:.3f}")
    return ", ".join(parts) + " s (target 0.200)"


def step_rows(figures):
    """(label, time in ms, target in s, the step's figures) for each step of one transport."""
    rows = [("bridge: preview_sync reply in the page", figures.get("preview_reply_ms"), None,
             {"longest_timer_gap_ms": figures.get("preview_longest_task_ms"),
              "gtk_longest_stall_ms": figures.get("gtk_longest_stall_ms")})]
    screens = figures.get("screens", {})
    for key, label, target in (("sync_preview", "Sync: Preview to list shown", 1.0),
                               ("crates_tree", "Crates: tree shown", 1.0)):
        if key in screens:
            rows.append((label, screens[key].get("ms"), target, screens[key]))
    crate_rows = screens.get("crate_rows", {})
    if "error" in crate_rows:
        rows.append(("Crates: close, open and select a crate row", None, 0.1, crate_rows))
    for action in ("close", "open", "select") if "error" not in crate_rows else ():
        if action in crate_rows:
            # The GTK figure covers the closes, opens and selections together.
            row = dict(crate_rows[action], gtk_longest_stall_ms=crate_rows.get("gtk_longest_stall_ms"))
            rows.append((f"Crates: {action} a crate row (median; max {row['max_ms'] / 1000:.3f} s)",
                         row["median_ms"], 0.1, row))
    for key, label, target in (("duplicates_scan", "Duplicados: scan to groups shown", 1.5),
                               ("duplicate_tick", "Tick a duplicate's checkbox", 0.05)):
        if key in screens:
            rows.append((label, screens[key].get("ms"), target, screens[key]))
    return rows


def report_transport(name, figures):
    """Prints one transport's screen figures, each beside its target."""
    print(f"\n{name}")
    if "error" in figures:
        print(f"  failed: {figures['error']}")
        return
    for label, ms, target, step in step_rows(figures):
        if "error" in step:
            print(f"  {label:58} failed: {step['error']}")
            continue
        goal = "" if target is None else f" (target {target:.3f} s)"
        print(f"  {label:58} {seconds_text(ms):>9}{goal:20} longest {page_task_text(step)}")
        if step.get("dom_ms") is not None:
            print(f"  {'':58} {seconds_text(step['dom_ms']):>9} to the change in the page, before its frame")
    scan = figures.get("screens", {}).get("duplicates_scan", {})
    if "progress_changes" in scan:
        rate = scan["progress_changes_per_s"]
        print(f"  {'Duplicados: progress text changes':58} {scan['progress_changes']:>5} times,"
              f" {0 if rate is None else rate:.1f}/s (target 5/s), stood still at most"
              f" {scan['progress_longest_still_ms'] / 1000:.3f} s (target 0.200)")
    if "scan_reply_ms" in figures:
        print(f"  {'bridge: scan_duplicates reply in the page':58} {seconds_text(figures['scan_reply_ms']):>9}"
              f"  {figures['scan_events_seen']} events,"
              f" longest gap {figures['scan_longest_event_gap_ms'] / 1000:.3f} s")
    tavix = figures.get("tavix_memory_mb", {})
    line = (f"  memory after every step: tavix {tavix.get('VmRSS', 0):.0f} MB resident,"
            f" {tavix.get('VmHWM', 0):.0f} MB peak (target 250)")
    for web in figures.get("webkit_memory_mb", []):
        line += (f"; WebKit process {web.get('VmRSS', 0):.0f} MB resident,"
                 f" {web.get('VmHWM', 0):.0f} MB peak (target 600)")
    print(line)


def longest_stall(figures):
    """The longest stall (ms) over every step of a transport: page tasks, timer gaps, GTK."""
    found = []

    def walk(value):
        if isinstance(value, dict):
            for key, inner in value.items():
                if key in ("longest_longtask_ms", "longest_timer_gap_ms", "gtk_longest_stall_ms",
                           "preview_longest_task_ms", "scan_longest_task_ms") and inner is not None:
                    found.append(inner)
                else:
                    walk(inner)

    walk(figures)
    return max(found, default=None)


def report_table(invoke, transports):
    """The issue's table: each figure in the window, in Chromium and through tavix-invoke, with its target."""
    def screen(figures, *keys):
        value = figures.get("screens", {})
        for key in keys:
            value = value.get(key, {}) if isinstance(value, dict) else {}
        return value if isinstance(value, (int, float)) else None

    def progress(figures):
        scan = figures.get("screens", {}).get("duplicates_scan", {})
        if "progress_changes" not in scan:
            return "-"
        return f"{scan['progress_changes_per_s'] or 0:.1f}/s, still {scan['progress_longest_still_ms'] / 1000:.2f} s"

    def memory(figures):
        tavix = figures.get("tavix_memory_mb")
        if tavix is None:
            return "-"
        text = f"tavix {tavix['VmRSS']:.0f} MB"
        for web in figures.get("webkit_memory_mb", []):
            text += f", WebKit {web['VmRSS']:.0f} MB"
        return text

    def shown(*keys):
        return lambda figures: seconds_text(screen(figures, *keys))

    rows = [
        ("preview_sync reply", lambda f: seconds_text(f.get("preview_reply_ms")), invoke["preview"],
         "invoke 2x find, 64 MB"),
        ("Sync: Preview to list shown", shown("sync_preview", "ms"), "", "1.0 s"),
        ("Crates: tree shown", shown("crates_tree", "ms"), "", "1.0 s"),
        ("Crates: close a crate (median)", shown("crate_rows", "close", "median_ms"), "", "0.1 s"),
        ("Crates: open a crate (median)", shown("crate_rows", "open", "median_ms"), "", "0.1 s"),
        ("Crates: select a row (median)", shown("crate_rows", "select", "median_ms"), "", "0.1 s"),
        ("Duplicados: scan to groups shown", shown("duplicates_scan", "ms"), invoke["scan"], "1.5 s"),
        ("Duplicados: progress text", progress, "", "5/s, still 0.2 s"),
        ("Tick a duplicate's checkbox", shown("duplicate_tick", "ms"), "", "0.05 s"),
        ("Longest task (page, GTK)", lambda f: seconds_text(longest_stall(f)), "", "0.2 s"),
        ("Second run_sync, nothing changed", None, invoke["second"], "2x find, 64 MB"),
        ("Memory after the steps", memory, "", "tavix 250, WebKit 600 MB"),
    ]
    names = [name for name, _ in transports]
    print(f"\n{'What':34} | {names[0]:30} | {names[1]:30} | {'tavix-invoke':28} | target")
    for label, cell, invoked, target in rows:
        cells = ["" if cell is None else "failed" if "error" in figures else cell(figures)
                 for _, figures in transports]
        print(f"{label:34} | {cells[0]:30} | {cells[1]:30} | {invoked:28} | {target}")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    tracks = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    folders = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    mp3s = int(sys.argv[4]) if len(sys.argv) > 4 else 20000
    invoke = os.path.join(build, "src", "shell", "tavix-invoke")
    tavix = os.path.join(build, "src", "shell", "tavix")
    base = tempfile.mkdtemp(prefix="tavix-ui-bench-")
    service = None
    try:
        music = os.path.join(base, "music")
        serato = os.path.join(base, "_Serato_")
        os.makedirs(serato)
        make_music_tree(music, tracks, folders)
        subprocess.run([os.path.join(build, "bench", "duplicates", "duplicate_scan_bench"),
                        str(mp3s), os.path.join(base, "mp3")], check=True,
                       stdout=subprocess.DEVNULL)
        mp3_folder = os.path.join(base, "mp3", "music")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(base, "data"))
        request = {"music_library_path": music, "serato_library_path": serato,
                   "sort_alphabetically": True}
        sync_args = json.dumps({"request": request})

        timed(["find", music, "-type", "f"])  # warms the cache
        find = median([timed(["find", music, "-type", "f"]) for _ in range(5)])
        find_mp3 = median([timed(["find", mp3_folder, "-type", "f"]) for _ in range(5)])
        preview = median([timed([invoke, "preview_sync", sync_args], env) for _ in range(3)])
        firsts = []
        for _ in range(3):
            shutil.rmtree(serato)
            os.makedirs(serato)
            firsts.append(timed([invoke, "run_sync", sync_args], env))
        first = median(firsts)
        second = median([timed([invoke, "run_sync", sync_args], env) for _ in range(3)])
        scan = median([timed([invoke, "scan_duplicates", json.dumps({"folderPath": mp3_folder})], env)
                       for _ in range(3)])

        print(f"tree: {tracks} tracks in {folders} folders; {mp3s} tagged MP3s")
        print(f"{'find -type f':26} {find[0]:7.3f} s   (on the MP3s {find_mp3[0]:.3f} s)")
        for name, (seconds, peak), target in [("preview_sync", preview, 2), ("run_sync (first)", first, 6),
                                              ("run_sync (second)", second, 2)]:
            print(f"{name:26} {seconds:7.3f} s  {seconds / find[0]:5.2f}x find (target {target}x)"
                  f"  peak {peak:6.1f} MB (target 64)")
        print(f"{'scan_duplicates':26} {scan[0]:7.3f} s  {scan[0] / find_mp3[0]:5.2f}x find on the MP3s"
              f"  peak {scan[1]:6.1f} MB")
        invoked = {
            "preview": f"{preview[0]:.3f} s ({preview[0] / find[0]:.1f}x), {preview[1]:.0f} MB",
            "second": f"{second[0]:.3f} s ({second[0] / find[0]:.1f}x), {second[1]:.0f} MB",
            "scan": f"{scan[0]:.3f} s, {scan[1]:.0f} MB",
        }

        # The screens see the library as a first sync would: every crate new.
        shutil.rmtree(serato)
        os.makedirs(serato)
        write_config(env["XDG_DATA_HOME"], request)
        service = DevService(service_base_url(build))
        plan = {"sync": request, "duplicates": mp3_folder, "row_repeats": ROW_REPEATS}
        transports = []
        for name, figures in [("window (WebKitGTK)", lambda: window_figures(tavix, env, plan)),
                              ("Chromium (loopback)", lambda: chromium_figures(tavix, env, plan))]:
            try:
                measured = figures()
            except Exception as failure:  # one transport failing still leaves the other
                measured = {"error": str(failure)}
            report_transport(name, measured)
            print(f"  raw: {json.dumps(measured)}")
            transports.append((name, measured))
        print(f"\nfind -type f: {find[0]:.3f} s on the tracks, {find_mp3[0]:.3f} s on the MP3s")
        report_table(invoked, transports)
    finally:
        if service is not None:
            service.stop()
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
