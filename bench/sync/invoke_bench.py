#!/usr/bin/env python3
"""invoke_bench.py BUILD_DIR [BUILD_DIR...] [--tracks N] [--folders N] [--runs N]

tavix-invoke's preview_sync and first and second run_sync on one generated music tree (the
tree of bench/ui/ui_bench.py: 100,000 empty tracks in 2,000 leaf folders by default), beside
`find -type f` on the same tree; the preview both into an empty Serato folder and after the
syncs. With several builds the runs take turns, so that an old and
a new build are compared within the same minute on a shared machine. Prints the median wall
and CPU time and the largest peak memory of each figure. Run on demand, for example under
`taskset -c 3-4 dbus-run-session -- scripts/with-test-keyring.sh` (run_sync starts the
library upload); never by CTest.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ui"))
from ui_bench import make_music_tree  # noqa: E402


def timed(argv, env=None):
    """Wall seconds, CPU seconds (user and system) and peak memory (MB) of one child."""
    started = time.monotonic()
    child = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(argv)}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def figure(runs):
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
            max(r[2] for r in runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--tracks", type=int, default=100000)
    parser.add_argument("--folders", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    base = tempfile.mkdtemp(prefix="tavix-invoke-bench-")
    try:
        music = os.path.join(base, "music")
        make_music_tree(music, options.tracks, options.folders)
        timed(["find", music, "-type", "f"])  # warms the cache
        builds = []
        for number, build in enumerate(options.builds):
            serato = os.path.join(base, f"serato-{number}")
            request = {"music_library_path": music, "serato_library_path": serato,
                       "sort_alphabetically": True}
            builds.append({
                "name": build,
                "invoke": os.path.join(os.path.abspath(build), "src", "shell", "tavix-invoke"),
                "env": dict(os.environ, XDG_DATA_HOME=os.path.join(base, f"data-{number}")),
                "serato": serato, "args": json.dumps({"request": request}),
                "preview": [], "first": [], "second": [], "preview_synced": []})
        finds = []
        for _ in range(options.runs):
            finds.append(timed(["find", music, "-type", "f"]))
            for build in builds:
                shutil.rmtree(build["serato"], ignore_errors=True)
                os.makedirs(build["serato"])
                build["preview"].append(timed([build["invoke"], "preview_sync", build["args"]],
                                              build["env"]))
                build["first"].append(timed([build["invoke"], "run_sync", build["args"]], build["env"]))
                build["second"].append(timed([build["invoke"], "run_sync", build["args"]], build["env"]))
                build["preview_synced"].append(timed([build["invoke"], "preview_sync", build["args"]],
                                                     build["env"]))
        find, find_cpu, _ = figure(finds)
        print(f"tree: {options.tracks} tracks in {options.folders} folders; medians of {options.runs}")
        print(f"{'find -type f':26} {find:7.3f} s  cpu {find_cpu:6.3f} s")
        for build in builds:
            print(build["name"])
            for key, label, target in [("preview", "preview_sync", 2), ("first", "run_sync (first)", 6),
                                       ("second", "run_sync (second)", 2),
                                       ("preview_synced", "preview_sync (synced)", 2)]:
                seconds, cpu, peak = figure(build[key])
                print(f"  {label:24} {seconds:7.3f} s  {seconds / find:5.2f}x find (target {target}x)"
                      f"  cpu {cpu:6.3f} s  peak {peak:6.1f} MB (target 64)")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
