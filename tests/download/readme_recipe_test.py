#!/usr/bin/python3
"""Follows the README's recipe for downloads on loopback, its shell lines as written, with
three changes a test needs: the build folder and /tmp/media move into a scratch folder, the
media server takes a free port, and the last line's app is tavix-invoke running the YouTube
download of the link the README names, in place of the window.

Usage: readme_recipe_test.py REPO_ROOT TAVIX_INVOKE
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def recipe_lines(readme):
    """The shell block that follows "To try the YouTube and Spotify downloads on loopback"."""
    text = open(readme, encoding="utf-8").read()
    start = re.search(r"To try the YouTube and Spotify\s+downloads on loopback", text).end()
    block = re.search(r"```sh\n(.*?)```", text[start:], re.S)
    return [line.strip() for line in block.group(1).splitlines() if line.strip()]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, limit=20):
    give_up_at = time.monotonic() + limit
    while time.monotonic() < give_up_at:
        with socket.socket() as client:
            if client.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise SystemExit(f"the media server did not listen on {port}")


def fail(message):
    print("FAIL:", message)
    return 1


def main():
    root, invoke = sys.argv[1], sys.argv[2]
    lines = recipe_lines(os.path.join(root, "README.md"))
    *setup, launch = lines
    recipe_port = re.search(r"--port (\d+)", " ".join(setup)).group(1)
    scratch = tempfile.mkdtemp(prefix="tavix-readme-recipe-")
    bin_dir = os.path.join(scratch, "build/src/shell")
    media = os.path.join(scratch, "media")
    port = str(free_port())

    def moved(line):
        line = line.replace("build/src/shell", bin_dir).replace("/tmp/media", media)
        return re.sub(rf"\b{recipe_port}\b", port, line)

    server = None
    try:
        # The setup lines in one shell from the repository's root, as a reader pastes them.
        script = "\n".join(moved(line) for line in setup) + f"\necho $! > {scratch}/server.pid\n"
        # Its output goes to a file: the media server it leaves running keeps a pipe open.
        log = os.path.join(scratch, "setup.log")
        with open(log, "w") as output:
            done = subprocess.run(["bash", "-euc", script], cwd=root, stdin=subprocess.DEVNULL,
                                  stdout=output, stderr=output, timeout=120)
        if os.path.exists(os.path.join(scratch, "server.pid")):
            server = int(open(os.path.join(scratch, "server.pid")).read())
        if done.returncode != 0:
            return fail(f"the recipe's setup failed: {open(log).read()[-2000:]}")
        wait_for_port(int(port))

        # The last line: its environment, with tavix-invoke in the app's place beside the
        # yt-dlp the recipe linked there.
        assignments = re.match(r"((?:\w+=\S+\s+)+)bash scripts/run-app\.sh$", moved(launch))
        if assignments is None:
            return fail(f"the recipe's last line starts no app: {launch}")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "data"),
                   TMPDIR=os.path.join(scratch, "tmp"))
        for assignment in assignments.group(1).split():
            name, _, value = assignment.partition("=")
            env[name] = value
        os.makedirs(env["TMPDIR"])
        program = os.path.join(bin_dir, "tavix-invoke")
        try:
            os.link(invoke, program)
        except OSError:
            shutil.copy(invoke, program)
        destination = os.path.join(scratch, "Música")
        os.makedirs(destination)
        request = {"request": {"url": "https://youtu.be/tom", "destination_folder": destination}}
        done = subprocess.run([program, "download_from_youtube", json.dumps(request)], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        reply = json.loads(done.stdout.splitlines()[-1]) if done.stdout else {}
        if "ok" not in reply:
            return fail(f"https://youtu.be/tom: {reply or done.stderr[-2000:]}")
        mp3 = os.path.join(destination, "Artista desconhecido - tom.mp3")
        if reply["ok"]["file_path"] != mp3 or not os.path.isfile(mp3):
            return fail(f"no {mp3}: {reply}")
        seconds = float(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", mp3],
            capture_output=True, text=True, check=True).stdout)
        if abs(seconds - 5) > 0.2:
            return fail(f"the MP3 lasts {seconds} s, not the recipe's 5")

        # A Spotify track's YouTube search, as the app makes it: the mapped one finds tom.m4a,
        # any other finds nothing.
        for query, title in (("Ary Barroso Aquarela do Brasil", "tom"), ("Outra Faixa", None)):
            probe = subprocess.run(
                [os.path.join(bin_dir, "yt-dlp"), "--ignore-config", "--dump-json",
                 "ytsearch1:" + query], env=env, stdin=subprocess.DEVNULL,
                capture_output=True, text=True, timeout=120)
            found = json.loads(probe.stdout)["title"] if probe.stdout.strip() else None
            if probe.returncode != 0 or found != title:
                return fail(f"ytsearch1:{query} found {found!r}: {probe.stderr[-2000:]}")
        print("the recipe works as written")
        return 0
    finally:
        if server is not None:
            try:
                os.kill(server, 9)
            except ProcessLookupError:
                pass
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
