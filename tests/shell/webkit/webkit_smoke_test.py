"""The real window under Xvfb, driven through WebKitWebDriver."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver, WebDriverError  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = None


def read(path):
    """The file's text, or "" while it does not exist."""
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return ""


def wait_for(check, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    return check()


def shown_windows(pattern):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                          capture_output=True, text=True, timeout=10).stdout.split()


def answer_dialog(title, keys_after_focus):
    """Waits for the dialog titled `title`, focuses it and sends keys; runs beside the call."""
    found = subprocess.run(["xdotool", "search", "--sync", "--name", title],
                           capture_output=True, text=True, timeout=30)
    window = found.stdout.split()[0]
    time.sleep(0.5)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    for step in keys_after_focus:
        subprocess.run(["xdotool"] + step, check=True)
        time.sleep(0.8)


def window_ids(name_pattern):
    found = subprocess.run(["xdotool", "search", "--name", name_pattern],
                           capture_output=True, text=True, timeout=10)
    return [int(line) for line in found.stdout.split()]


def transient_for(window):
    """The window id that `window` is transient for, or None."""
    shown = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"],
                           capture_output=True, text=True, timeout=10).stdout
    return int(shown.rsplit("#", 1)[1], 16) if "#" in shown else None


def is_modal(window):
    shown = subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE"],
                           capture_output=True, text=True, timeout=10).stdout
    return "_NET_WM_STATE_MODAL" in shown


def sized_text(size):
    """The harness's reply of `size` bytes: a newline every 200 bytes, two-byte characters between."""
    text = bytearray()
    while len(text) + 2 <= size:
        text += b"\n" if len(text) % 200 == 0 else "ç".encode()
    if len(text) < size:
        text += b"a"
    return text.decode()


def shaped_reply(size):
    """The harness's preview-shaped reply for `size`, as compact JSON text."""
    changes = [{"name": f'Pasta "[,]{{}}\\ ç {crate}',
                "tracks": [f"/música/{crate}/Faixa {track}.mp3" for track in range(20)]}
               for crate in range(size // 1200)]
    value = {"changes": changes, "one_big": {"tracks": [f"Faixa é {t}" for t in range(size // 60)]},
             "__proto__": {"k": []}, "total": size}
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        base = cls.scratch.name
        cls.pid_file = os.path.join(base, "daemon.pid")
        cls.exit_file = os.path.join(base, "exit")
        cls.urls_file = os.path.join(base, "urls")
        os.environ.update({
            "XDG_DATA_HOME": os.path.join(base, "data"),
            "TAVIX_HARNESS": HARNESS,
            "TAVIX_HARNESS_EXIT_FILE": cls.exit_file,
            "TAVIX_HARNESS_DAEMON_PID_FILE": cls.pid_file,
            "TAVIX_OPENED_URLS_FILE": cls.urls_file,
            "BROWSER": os.path.join(HERE, "record_url.sh"),
        })
        cls.driver = Driver(os.path.join(HERE, "record_exit.sh"), ["--automation"])
        cls.page = cls.driver.session
        wait_for(lambda: cls.page.execute("return document.readyState") == "complete")

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()
        cls.scratch.cleanup()

    def invoke(self, command, args=None):
        return self.page.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__TAVIX__.invoke(arguments[0], arguments[1])"
            "  .then(ok => done({ok}), error => done({error}));",
            command, args or {})

    def test_01_window_is_800_by_700_titled_tavix(self):
        self.assertEqual(self.page.title(), "Tavix")
        rect = self.page.window_rect()
        self.assertEqual((rect["width"], rect["height"]), (800, 700))

    def test_02_page_comes_from_the_app_scheme_with_types_and_policy(self):
        self.assertEqual(self.page.url(), "tavix://localhost/index.html")
        headers = self.page.execute_async(
            "const done = arguments[0];"
            "const paths = ['/index.html', '/favicon.svg', '/sync',"
            "  document.querySelector('script[type=module]').getAttribute('src'),"
            "  document.querySelector('link[rel=stylesheet]').getAttribute('href')];"
            "Promise.all(paths.map(p => fetch(p).then(r => [p, r.headers.get('content-type'),"
            "  r.headers.get('content-security-policy')]))).then(done, e => done(String(e)));")
        types = {path: content_type for path, content_type, _ in headers}
        self.assertEqual(types["/index.html"], "text/html")
        self.assertEqual(types["/sync"], "text/html")
        self.assertEqual(types["/favicon.svg"], "image/svg+xml")
        self.assertIn("text/javascript", [t for p, t in types.items() if p.endswith(".js")])
        self.assertIn("text/css", [t for p, t in types.items() if p.endswith(".css")])
        for _, _, policy in headers:
            self.assertIn("script-src 'self'", policy)
            self.assertIn("object-src 'none'", policy)

    def test_03_inline_script_is_blocked_by_the_policy(self):
        ran = self.page.execute(
            "const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
            "document.body.appendChild(s); return window.__inline === 1;")
        self.assertFalse(ran)

    def test_04_get_config_round_trip(self):
        reply = self.invoke("get_config")
        self.assertEqual(reply["ok"]["slskd_port"], 5030)
        self.assertEqual(self.invoke("Get_config"), {"error": "Command Get_config not found"})

    def test_05_events_from_a_worker_reach_the_listener(self):
        events = self.page.execute_async(
            "const done = arguments[0]; const bridge = window.__TAVIX__; const seen = [];"
            "const handler = bridge.transformCallback(e => seen.push(e));"
            "bridge.invoke('plugin:event|listen', {event: 'youtube-download-progress',"
            "  target: {kind: 'Any'}, handler})"
            "  .then(id => bridge.invoke('download_from_youtube', {request: 'r1'})"
            "    .then(() => new Promise(r => setTimeout(r, 300)))"
            "    .then(() => bridge.invoke('plugin:event|unlisten',"
            "      {event: 'youtube-download-progress', eventId: id})))"
            "  .then(() => done(seen), e => done(String(e)));")
        self.assertEqual([e["payload"]["step"] for e in events], [1, 2, 3])
        self.assertEqual(events[0]["event"], "youtube-download-progress")
        self.assertEqual(events[0]["payload"]["request"], "r1")

    def test_05_a_burst_of_events_arrives_whole_in_order_and_before_the_reply(self):
        steps = self.page.execute_async(
            "const done = arguments[0]; const bridge = window.__TAVIX__; const seen = [];"
            "const handler = bridge.transformCallback(e => seen.push(e.payload.step));"
            "let atReply = null;"
            "bridge.invoke('plugin:event|listen', {event: 'burst-progress',"
            "  target: {kind: 'Any'}, handler})"
            "  .then(id => bridge.invoke('scan_duplicates', {count: 20000})"
            "    .then(() => { atReply = seen.slice(); })"
            "    .then(() => bridge.invoke('plugin:event|unlisten',"
            "      {event: 'burst-progress', eventId: id})))"
            "  .then(() => done(atReply), e => done(String(e)));")
        self.assertEqual(steps, list(range(20000)))

    def test_05_replies_of_every_size_arrive_intact(self):
        # Both sides of the size from which the page fetches its reply.
        for size in [0, 1, 1000, 256 * 1024 - 20, 256 * 1024, 3 * 1024 * 1024 + 1]:
            with self.subTest(size=size):
                self.assertEqual(self.invoke("preview_sync", {"size": size}),
                                 {"ok": sized_text(size)})

    def test_05_large_replies_parsed_in_pieces_keep_every_value_and_key_order(self):
        for size in [1000, 400 * 1024, 3 * 1024 * 1024, 7 * 1024 * 1024]:
            with self.subTest(size=size):
                text = self.page.execute_async(
                    "const done = arguments[arguments.length - 1];"
                    "window.__TAVIX__.invoke('run_sync', {size: arguments[0]})"
                    "  .then(value => done(JSON.stringify(value)), error => done(String(error)));",
                    size)
                self.assertEqual(text, shaped_reply(size))

    def test_05_an_unknown_reply_token_is_not_served(self):
        statuses = self.page.execute_async(
            "const done = arguments[0];"
            "Promise.all(['/__tavix/reply/', '/__tavix/reply/0123456789abcdef0123456789abcdef']"
            "  .map(p => fetch(p).then(r => r.status, e => 'failed')))"
            "  .then(done, e => done(String(e)));")
        self.assertNotIn(200, statuses)

    def test_06_other_plugin_commands_are_refused(self):
        self.assertEqual(self.invoke("plugin:shell|open", {"path": "https://x"}),
                         {"error": "Command plugin:shell|open not allowed by ACL"})
        self.assertEqual(self.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"}),
                         {"error": "Not allowed to open url file:///etc/passwd"})

    def test_07_a_blank_target_link_goes_to_the_opener(self):
        self.page.execute(
            "const a = document.createElement('a'); a.id = 'terms'; a.textContent = 'Termos';"
            "a.href = 'https://tavix.example/terms'; a.target = '_blank';"
            "document.body.appendChild(a);")
        self.page.click(self.page.find_css("#terms"))
        opened = wait_for(lambda: read(self.urls_file))
        self.assertEqual(opened.strip(), "https://tavix.example/terms")
        self.assertEqual(self.page.url(), "tavix://localhost/index.html")

    def test_08_navigation_to_another_origin_is_blocked(self):
        self.page.execute("window.location.href = 'https://example.com/';")
        time.sleep(1)
        self.assertEqual(self.page.url(), "tavix://localhost/index.html")
        self.assertTrue(self.page.execute("return typeof window.__TAVIX__.invoke === 'function'"))

    def pick(self, command, title, keys):
        typist = threading.Thread(target=answer_dialog, args=(title, keys))
        typist.start()
        reply = self.invoke(command)
        typist.join()
        return reply

    def test_09_a_folder_picker_answers_the_chosen_folder(self):
        folder = os.path.join(self.scratch.name, "Música ç")
        os.makedirs(folder)
        # Leave the "Recent" view first: it ignores a typed location. Typing slowly gives
        # xdotool time to map the keys of non-ASCII letters.
        reply = self.pick("pick_music_folder", "Selecionar pasta de músicas",
                          [["key", "alt+Home"], ["key", "ctrl+l"],
                           ["type", "--delay", "120", folder], ["key", "Return"]])
        self.assertEqual(reply, {"ok": folder})

    def test_10_a_cancelled_picker_answers_null(self):
        reply = self.pick("pick_download_folder", "Selecionar pasta de destino dos downloads",
                          [["key", "Escape"]])
        self.assertEqual(reply, {"ok": None})

    def test_11_dialogs_belong_to_the_window_and_open_one_at_a_time(self):
        first, second = "Selecionar pasta _Serato_", "Selecionar pasta para compartilhar no Soulseek"
        seen = {}

        def inspect_and_cancel():
            main = window_ids("^Tavix$")
            for title in (first, second):
                # Shown, not only made: GTK sets a dialog's state as it maps it.
                dialog = [int(window) for window in wait_for(lambda: shown_windows(title), timeout=30)]
                seen[title] = {
                    "transient": transient_for(dialog[0]) in main,
                    "modal": is_modal(dialog[0]),
                    "others open": bool(window_ids(second)) if title == first else False,
                }
                time.sleep(0.5)
                subprocess.run(["xdotool", "windowfocus", "--sync", str(dialog[0])], check=True)
                subprocess.run(["xdotool", "key", "Escape"], check=True)

        closer = threading.Thread(target=inspect_and_cancel)
        closer.start()
        replies = self.page.execute_async(
            "const done = arguments[arguments.length - 1];"
            "Promise.all([window.__TAVIX__.invoke('pick_serato_folder'),"
            "  new Promise(r => setTimeout(r, 300)).then("
            "    () => window.__TAVIX__.invoke('pick_shared_folder'))]).then(done, e => done(String(e)));")
        closer.join()
        self.assertEqual(replies, [None, None])
        expected = {"transient": True, "modal": True, "others open": False}
        self.assertEqual(seen, {first: expected, second: expected})

    def test_99_closing_stops_the_local_daemon_and_exits_0(self):
        daemon_pid = int(read(self.pid_file))
        os.kill(daemon_pid, 0)  # running before the close
        # A command under way (a sync committing its crates) holds the exit, never the window.
        held = os.path.join(self.scratch.name, "held")
        release = os.path.join(self.scratch.name, "release")
        self.page.execute("window.__TAVIX__.invoke('apply_crate_changes', {request: arguments[0]});"
                          "setTimeout(() => window.close(), 200);", {"waiting": held, "release": release})
        self.assertTrue(wait_for(lambda: os.path.exists(held)))
        self.assertTrue(wait_for(lambda: not shown_windows("^Tavix$")), "the window is still shown")
        self.assertEqual(read(self.exit_file), "", "the process ended before the command")
        open(release, "w").close()
        code = wait_for(lambda: read(self.exit_file))
        self.assertEqual(code.strip(), "0")
        with self.assertRaises(ProcessLookupError):
            os.kill(daemon_pid, 0)


def main():
    global HARNESS
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    options, rest = parser.parse_known_args()
    HARNESS = os.path.abspath(options.harness)
    if not os.environ.get("DISPLAY"):
        print("no display: skipped")
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
