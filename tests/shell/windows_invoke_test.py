#!/usr/bin/env python3
"""windows_invoke_test.py --windows TAVIX-INVOKE.EXE --wine-run SCRIPT --deps PREFIX
                          --wineprefix DIR --linux TAVIX-INVOKE

The Windows build's tavix-invoke.exe under Wine and the Linux build's tavix-invoke, each given
the same small music tree on a drive of its own: get_config, save_config, preview_sync and
run_sync answer alike, and the crates, the crate order and the bookkeeping files they write are
the same bytes. The drive is the letter T: under Wine and a mount point on Linux (the folder
bound onto itself in a mount namespace of the run's own), so both store the tracks relative to
the drive's root. Exits 77 (skipped) without a Linux build to compare with, or where this
process may not make a mount namespace.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TIMEOUT = 300
DRIVE = "T:"
TRACKS = [
    "music/Samba/Ação/Aquarela do Brasil.mp3",
    "music/Samba/Ação/Garota de Ipanema.mp3",
    "music/Samba/Mas Que Nada.mp3",
    "music/Rock/Été/Ça plane pour moi.mp3",
    "music/Rock/Paranoid.mp3",
    "music/Rock/notes.txt",
]
# Serato's crate order as UTF-16BE lines; the sync puts its crates in it.
NEWORDER = "[begin record]\n[crate]Rock\n[end record]\n".encode("utf-16-be")


def make_tree(drive):
    for track in TRACKS:
        path = os.path.join(drive, track)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(b"ID3")
    reset_serato(drive)


def reset_serato(drive):
    serato = os.path.join(drive, "_Serato_")
    shutil.rmtree(serato, ignore_errors=True)
    os.makedirs(serato)
    with open(os.path.join(serato, "neworder.pref"), "wb") as out:
        out.write(NEWORDER)


def written_files(drive):
    """What the sync wrote, by path under the Serato folder; the backups carry the time."""
    serato = os.path.join(drive, "_Serato_")
    files = {}
    for folder, dirs, names in os.walk(serato):
        dirs[:] = [d for d in dirs if d != "backups"]
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as data:
                files[os.path.relpath(path, serato).replace(os.sep, "/")] = data.read()
    return files


def replies(run, music, serato):
    """The replies of the four commands, one run of the program each."""
    request = {"music_library_path": music, "serato_library_path": serato,
               "sort_alphabetically": True}
    answers = [run(["get_config"])]
    answers.append(run(["save_config", json.dumps({"config": request})]))
    answers.append(run(["get_config"]))
    answers.append(run(["preview_sync", json.dumps({"request": request})]))
    answers.append(run(["run_sync", json.dumps({"request": request})]))
    return answers


def last_line(output, argv):
    lines = [line for line in output.stdout.splitlines() if line.strip()]
    if output.returncode != 0 or not lines:
        raise SystemExit(f"{argv} ended with {output.returncode}:\n{output.stdout}\n{output.stderr}")
    reply = json.loads(lines[-1])
    if "ok" not in reply:
        raise SystemExit(f"{argv} failed: {lines[-1]}")
    return reply["ok"]


def on_the_drive(value, root):
    """`value` with every path on the drive written from "<drive>/", "/" between names."""
    if isinstance(value, dict):
        return {key: on_the_drive(item, root) for key, item in value.items()}
    if isinstance(value, list):
        return [on_the_drive(item, root) for item in value]
    if isinstance(value, str):
        text = value.replace("\\", "/") if value.startswith(DRIVE) else value
        for prefix in (root + "/", DRIVE + "/"):
            if text.startswith(prefix):
                return "<drive>/" + text[len(prefix):]
        if text in (root, DRIVE):
            return "<drive>"
    return value


def comparable(answers, root):
    answers = on_the_drive(answers, root)
    # The backup session is named from the local time of its run.
    answers[-1].pop("backup_session_id", None)
    return answers


def run_windows(options, drive, base):
    subprocess.run([options.wine_run, options.deps, options.wineprefix, "--prepare"], check=True,
                   timeout=TIMEOUT)
    # The drive letter, and app data of its own for this run.
    letter = os.path.join(options.wineprefix, "dosdevices", DRIVE.lower())
    if os.path.lexists(letter):
        os.remove(letter)
    os.symlink(drive, letter)
    users = os.path.join(options.wineprefix, "drive_c", "users")
    for user in os.listdir(users):
        shutil.rmtree(os.path.join(users, user, "AppData", "Roaming", "com.quorrel.tavix"),
                      ignore_errors=True)

    def run(args):
        argv = [options.wine_run, options.deps, options.wineprefix, options.windows] + args
        return last_line(subprocess.run(argv, capture_output=True, text=True, timeout=TIMEOUT,
                                        cwd=base), argv)

    try:
        return replies(run, DRIVE + "\\music", DRIVE + "\\_Serato_")
    finally:
        # The Wine server of this prefix goes with the test, and so does the drive letter.
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=options.wineprefix),
                       timeout=60, check=False)
        os.remove(letter)


def mount_namespace_refusal(drive):
    probe = subprocess.run(namespaced(drive, ["true"]), capture_output=True, text=True,
                           timeout=TIMEOUT)
    return None if probe.returncode == 0 else probe.stderr.strip() or "unshare failed"


def namespaced(drive, argv):
    """`argv` in a mount namespace of its own in which `drive` is a mount point."""
    return ["unshare", "--map-root-user", "--mount", "sh", "-c",
            'mount --bind "$0" "$0" && exec "$@"', drive] + argv


def run_linux(options, drive, base):
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(base, "linux-data"))

    def run(args):
        argv = namespaced(drive, [options.linux] + args)
        return last_line(subprocess.run(argv, capture_output=True, text=True, timeout=TIMEOUT,
                                        env=environment), argv)

    return replies(run, drive + "/music", drive + "/_Serato_")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--windows", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--deps", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--linux", default="")
    options = parser.parse_args()
    if not options.linux or not os.path.isfile(options.linux):
        print("no Linux build's tavix-invoke to compare with (TAVIX_LINUX_INVOKE)")
        return SKIP

    base = tempfile.mkdtemp(prefix="tavix-windows-invoke-")
    try:
        drive = os.path.join(base, "drive")
        make_tree(drive)
        refusal = mount_namespace_refusal(drive)
        if refusal:
            print(f"no mount namespace of our own here: {refusal}")
            return SKIP

        windows_answers = comparable(run_windows(options, drive, base), DRIVE)
        windows_files = written_files(drive)
        reset_serato(drive)
        linux_answers = comparable(run_linux(options, drive, base), drive)
        linux_files = written_files(drive)

        failures = []
        names = ["get_config", "save_config", "get_config after save_config", "preview_sync",
                 "run_sync"]
        for name, windows, linux in zip(names, windows_answers, linux_answers):
            if windows != linux:
                failures.append(f"{name} replies differ:\n  Windows {windows}\n  Linux   {linux}")
        if sorted(windows_files) != sorted(linux_files):
            failures.append(f"written files differ: Windows {sorted(windows_files)}, "
                            f"Linux {sorted(linux_files)}")
        for name in sorted(set(windows_files) & set(linux_files)):
            if windows_files[name] != linux_files[name]:
                failures.append(f"{name} differs:\n  Windows {windows_files[name]!r}\n"
                                f"  Linux   {linux_files[name]!r}")
        crates = [name for name in windows_files if name.endswith(".crate")]
        if len(crates) != 4:
            failures.append(f"expected the crates of four folders, got {sorted(crates)}")
        if failures:
            print("\n".join(failures))
            return 1
        print(f"the same replies and the same {len(windows_files)} files from both builds")
        return 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
