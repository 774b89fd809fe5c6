#!/usr/bin/env python3
"""ui_bench.py BUILD_DIR [TRACKS FOLDERS MP3S]: the 100,000-track library end to end.

Builds a music tree (TRACKS empty tracks in FOLDERS leaf folders) and a tree of MP3S tagged
MP3s in a temporary folder, then prints, in one run and beside `find` on the same tree:
tavix-invoke's preview_sync, first and second run_sync and scan_duplicates (time and peak
memory); the same preview and scan called through the page bridge in the real window
(WebKitWebDriver, under the caller's display) and in Chromium through --loopback (reply in
the page, the page's longest task, the longest gap between progress events); and the
memory of the app and its WebKit process afterwards. Run on demand (under xvfb-run), never
by CTest; use taskset to keep it off shared cores.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "shell", "webkit"))
import webdriver  # noqa: E402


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


def window_figures(tavix, env, plan):
    os.environ.update({k: v for k, v in env.items() if k == "XDG_DATA_HOME"})
    driver = webdriver.Driver(tavix, ["--automation"])
    try:
        session = driver.session
        deadline = time.time() + 30
        while not session.execute("return typeof window.__TAVIX__?.invoke === 'function'"):
            if time.time() > deadline:
                raise SystemExit("the window's page did not load")
            time.sleep(0.2)
        with open(os.path.join(HERE, "measure_page.js")) as source:
            session.execute(source.read())
        figures = session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.tavixMeasure(arguments[0]).then(done, (e) => done({error: String(e)}));", plan)
        app = next(p for p in children(driver.process.pid) if command_name(p) == "tavix")
        figures["tavix_memory_mb"] = process_memory_mb(app)
        web = [p for p in children(app) if command_name(p).startswith("WebKitWeb")]
        figures["webkit_memory_mb"] = [process_memory_mb(p) for p in web]
        return figures
    finally:
        driver.stop()


def chromium_figures(tavix, env, plan):
    app = subprocess.Popen([tavix, "--loopback"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    try:
        url = app.stdout.readline().strip()
        out = subprocess.run(["node", os.path.join(HERE, "chromium_page.mjs"), url, json.dumps(plan)],
                             check=True, capture_output=True, text=True).stdout
        figures = json.loads(out.strip().splitlines()[-1])
        figures["tavix_memory_mb"] = process_memory_mb(app.pid)
        return figures
    finally:
        app.terminate()
        app.wait(timeout=30)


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
        print(f"{'find -type f':26} {find[0]:7.3f} s")
        for name, (seconds, peak), target in [("preview_sync", preview, 2), ("run_sync (first)", first, 6),
                                              ("run_sync (second)", second, 2)]:
            print(f"{name:26} {seconds:7.3f} s  {seconds / find[0]:5.2f}x find (target {target}x)"
                  f"  peak {peak:6.1f} MB (target 64)")
        print(f"{'scan_duplicates':26} {scan[0]:7.3f} s  {scan[0] / find_mp3[0]:5.2f}x find on the MP3s"
              f"  peak {scan[1]:6.1f} MB")

        plan = {"sync": request, "duplicates": mp3_folder}
        for name, figures in [("window (WebKitGTK)", lambda: window_figures(tavix, env, plan)),
                              ("Chromium (loopback)", lambda: chromium_figures(tavix, env, plan))]:
            try:
                print(f"{name}: {json.dumps(figures(), indent=None)}")
            except Exception as failure:  # one transport failing still leaves the other
                print(f"{name}: failed: {failure}")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
