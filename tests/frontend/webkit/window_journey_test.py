"""A DJ's way through the real window under Xvfb, driven by WebKitWebDriver: sign-in with
tools/dev-service, a sync preview and apply, a crate dragged and applied, a duplicate preview
played by real clicks, a YouTube download through tools/yt-dlp-stand-in, and a close with crate
edits pending."""

import argparse
import ctypes
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "shell", "webkit"))
sys.path.insert(0, os.path.join(REPO, "tests", "library", "webkit"))
from webdriver import Driver, free_port  # noqa: E402
from preview_window_test import write_tagged_wav  # noqa: E402

PROGRAM = None
# Longer than a click counts for letting sound start in WebKit (a few seconds).
USER_ACTIVATION_LAPSE_S = 7
PREVIEW_REFUSED = "A reprodução automática foi bloqueada: clique em ▶ para ouvir a prévia."

# Opens what the program asks for by fetching it: the service's sign-in page approves at once
# and redirects to the program's sign-in listener.
STAND_IN_BROWSER = """#!/usr/bin/python3
import sys, urllib.request
with open(sys.argv[0] + ".log", "a") as log:
    log.write(sys.argv[1] + "\\n")
urllib.request.urlopen(sys.argv[1], timeout=20).read()
"""

DASH_MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011" \
type="static" mediaPresentationDuration="PT3.0S" minBufferTime="PT1.5S">
  <Period><AdaptationSet mimeType="audio/mp4" contentType="audio">
    <Representation id="140" codecs="mp4a.40.2" bandwidth="129500" audioSamplingRate="44100">\
<BaseURL>audio-frag.m4a</BaseURL></Representation>
  </AdaptationSet></Period>
</MPD>
"""

# The page's elements by what a DJ reads on them.
BUTTON = """return [...document.querySelectorAll('button')]
  .find(b => b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]) || null;"""
CRATE_ROW = "return document.querySelector(`.crate-tree-row[data-row-name='${arguments[0]}']`);"
TEXT_SHOWN = "return document.body.innerText.includes(arguments[0]);"


def as_argument(element):
    """An element found earlier, as a script argument."""
    return {"element-6066-11e4-a52e-4f735466cecf": element}


def wait_for(check, timeout, what):
    deadline = time.time() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.time() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def start_process(args, **options):
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, **options)


def stop_process(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def answer_folder_dialog(title, folder):
    """Types `folder` into the folder dialog titled `title`, once it shows."""
    found = subprocess.run(["xdotool", "search", "--sync", "--name", title],
                           capture_output=True, text=True, timeout=30)
    window = found.stdout.split()[0]
    time.sleep(0.5)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
    # Leave the "Recent" view first: it ignores a typed location. The location may hold a
    # folder already: the typed one replaces it, and the "/" the dialog offers after it (which
    # would open the folder rather than choose it) is taken away.
    for step in (["key", "alt+Home"], ["key", "ctrl+l"], ["key", "ctrl+a"],
                 ["type", "--delay", "60", folder], ["key", "Delete"], ["key", "Return"]):
        subprocess.run(["xdotool"] + step, check=True, timeout=30)
        time.sleep(0.8)


def windows_named(pattern):
    return subprocess.run(["xdotool", "search", "--name", pattern], capture_output=True, text=True,
                          timeout=10).stdout.split()


def ask_to_close(pattern):
    """Sends the close request of a title bar's close button (WM_DELETE_WINDOW) to the windows
    named `pattern`; Xvfb has no window manager to do it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    try:
        for window in windows_named(pattern):
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = int(window)
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


class WindowJourneyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.processes = []
        cls.driver = None
        cls.scratch = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        try:
            cls.start_everything(cls.scratch.name)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_everything(cls, root):
        cls.music = os.path.join(root, "Musicas")
        cls.serato = os.path.join(root, "_Serato_")
        cls.destination = os.path.join(root, "destino")
        for folder in (cls.serato, cls.destination):
            os.makedirs(folder)
        # Two copies of one song in different crates: the sync's tracks and the duplicates.
        write_tagged_wav(os.path.join(cls.music, "House", "night-drive.wav"), "Blue Harbour", "Night Drive")
        write_tagged_wav(os.path.join(cls.music, "House", "Deep", "deep-1.wav"), "Deep", "One")
        write_tagged_wav(os.path.join(cls.music, "Techno", "night-drive (2).wav"), "Blue Harbour",
                         "Night Drive", seconds=4)
        write_tagged_wav(os.path.join(cls.music, "Ambient", "ambient-1.wav"), "Calm", "Air")
        cls.start_media(os.path.join(root, "media"))
        cls.start_service(root)

        data = os.path.join(root, "data")
        os.makedirs(os.path.join(data, "com.quorrel.tavix"))
        with open(os.path.join(data, "com.quorrel.tavix", "config.json"), "w") as config:
            json.dump({"music_library_path": cls.music, "serato_library_path": cls.serato,
                       "sort_alphabetically": True, "download_destination_path": cls.destination,
                       "onboarding_completed": True}, config)
        browser = os.path.join(root, "stand-in-browser")
        with open(browser, "w") as script:
            script.write(STAND_IN_BROWSER)
        os.chmod(browser, stat.S_IRWXU)
        cls.browser_log = browser + ".log"
        os.environ.update({"XDG_DATA_HOME": data, "BROWSER": browser})

        # The program with the yt-dlp stand-in beside it, where it looks for yt-dlp.
        bin_folder = os.path.join(root, "bin")
        os.makedirs(bin_folder)
        program = os.path.join(bin_folder, "tavix")
        shutil.copy2(PROGRAM, program)
        os.symlink(os.path.join(REPO, "tools", "yt-dlp-stand-in", "yt-dlp"), os.path.join(bin_folder, "yt-dlp"))
        cls.driver = Driver(program, ["--automation"])
        cls.page = cls.driver.session
        cls.page.set_script_timeout(30000)
        wait_for(lambda: cls.page.execute("return document.readyState") == "complete", 20, "the page")

    @classmethod
    def start_media(cls, folder):
        os.makedirs(folder)
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=3", "-ac", "2", "-c:a", "aac", "-movflags",
                        "frag_keyframe+empty_moov", "-f", "mp4", os.path.join(folder, "audio-frag.m4a")],
                       check=True, timeout=60)
        with open(os.path.join(folder, "dash.mpd"), "w") as manifest:
            manifest.write(DASH_MANIFEST)
        media = start_process([sys.executable, os.path.join(REPO, "tools", "media-server", "media_server.py"),
                               folder], stdout=subprocess.PIPE, text=True)
        cls.processes.append(media)
        os.environ["TAVIX_TEST_MEDIA_URL"] = f"http://127.0.0.1:{media.stdout.readline().strip()}"

    @classmethod
    def start_service(cls, root):
        """The service on a free port, and a free port for the program's sign-in listener; the
        program built for the tests finds both in the environment."""
        ready = os.path.join(root, "service-ready")
        sign_in_port = str(free_port())
        service = start_process([sys.executable, os.path.join(REPO, "tools", "dev-service", "dev_service.py"),
                                 "--port", "0", "--sign-in-port", sign_in_port, "--ready-file", ready,
                                 "--quiet", "--exit-with-parent"])
        cls.processes.append(service)
        wait_for(lambda: os.path.exists(ready) or service.poll() is not None, 20, "the development service")
        if service.poll() is not None:
            raise RuntimeError("the development service did not start")
        with open(ready) as ready_file:
            base_url = ready_file.read()
        os.environ.update({"TAVIX_TEST_API_BASE_URL": base_url, "TAVIX_TEST_SIGN_IN_PORT": sign_in_port})
        cls.service_origin = base_url[: -len("/api")]
        cls.control("/dev/settings", {"autoApprove": True})

    @classmethod
    def control(cls, path, body):
        request = urllib.request.Request(cls.service_origin + path, data=json.dumps(body).encode(),
                                         method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.read()

    @classmethod
    def tearDownClass(cls):
        if cls.driver is not None:
            cls.driver.stop()
        for process in cls.processes:
            stop_process(process)
        cls.scratch.cleanup()

    # What the DJ does and sees.

    def button(self, label, timeout=20):
        return wait_for(lambda: self.page.element(BUTTON, label), timeout, f'the button "{label}"')

    def click(self, label, timeout=20):
        # Enabled first: a click on a disabled button does nothing and says nothing.
        element = self.button(label, timeout)
        wait_for(lambda: self.page.execute("return !arguments[0].disabled",
                                           as_argument(element)),
                 timeout, f'"{label}" enabled')
        self.page.click(element)

    def open_section(self, label, heading):
        self.page.click(self.page.element(
            "return [...document.querySelectorAll('.app-sidebar-link')]"
            ".find(b => b.textContent.trim() === arguments[0]);", label))
        self.see(heading)

    def see(self, text, timeout=20):
        try:
            wait_for(lambda: self.page.execute(TEXT_SHOWN, text), timeout, f'"{text}" on screen')
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the screen reads:\n{self.page.execute('return document.body.innerText')}")

    def test_1_signs_in_with_the_service(self):
        self.click("Entrar com Spotify")
        wait_for(lambda: self.page.element(BUTTON, "Li e aceito") or self.page.element(BUTTON, "Início"),
                 30, "the terms or the main window")
        if self.page.element(BUTTON, "Li e aceito"):
            self.click("Li e aceito")
        self.button("Início", timeout=30)
        with open(self.browser_log) as log:
            self.assertIn("/dev/sign-in?session=", log.read())

    def test_2_previews_and_applies_the_sync(self):
        self.open_section("Sincronização", "Sincronizar músicas")
        self.click("Preview")
        self.see("4 faixas em 4 pastas.")
        self.click("Sincronizar com o Serato")
        self.see("Sincronização concluída: 4 criadas")
        self.assertEqual(sorted(os.listdir(os.path.join(self.serato, "Subcrates"))),
                         ["Ambient.crate", "House%%Deep.crate", "House.crate", "Techno.crate"])

    def drag_with_the_mouse(self, name, onto):
        """Drags the crate row `name` onto the middle of the row `onto` with the X pointer: the
        web view's drag and drop answers only real pointer events."""
        window = subprocess.run(["xdotool", "search", "--name", "^Tavix$"], capture_output=True, text=True,
                                timeout=10).stdout.split()[0]
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
            timeout=10).stdout.split())
        left, top = int(geometry["X"]), int(geometry["Y"])
        start = self.page.rect(self.page.element(CRATE_ROW, name))
        end = self.page.rect(self.page.element(CRATE_ROW, onto))

        def move(x, y):
            subprocess.run(["xdotool", "mousemove", str(left + int(x)), str(top + int(y))], check=True, timeout=10)
            time.sleep(0.1)

        move(start["x"] + 60, start["y"] + 15)
        subprocess.run(["xdotool", "mousedown", "1"], check=True, timeout=10)
        for step in range(1, 11):
            move(start["x"] + 60 + step * (end["x"] + 120 - start["x"] - 60) / 10,
                 start["y"] + 15 + step * (end["y"] - start["y"]) / 10)
        move(end["x"] + 124, end["y"] + 16)
        subprocess.run(["xdotool", "mouseup", "1"], check=True, timeout=10)

    def test_3_drags_a_crate_into_another_and_applies(self):
        self.open_section("Crates", "Crates")
        wait_for(lambda: self.page.element(CRATE_ROW, "Techno"), 30, "the crate tree")
        self.drag_with_the_mouse("Techno", "Ambient")
        self.click("Aplicar (1)")
        self.see("Aplicado: ")
        self.assertTrue(os.path.isdir(os.path.join(self.music, "Ambient", "Techno")))
        self.assertFalse(os.path.exists(os.path.join(self.music, "Techno")))
        self.assertIn("Ambient%%Techno.crate", os.listdir(os.path.join(self.serato, "Subcrates")))

    def press(self, label):
        """A click from a script: not the DJ's, so it lets no sound start."""
        self.page.execute("arguments[0].click()", as_argument(self.button(label)))

    def open_duplicates_without_a_click(self):
        # WebKit lets an audio element made while a click counts play later without one, so the
        # screen (and its player) is opened once the DJ's last click no longer counts.
        time.sleep(USER_ACTIVATION_LAPSE_S)
        self.page.execute("[...document.querySelectorAll('.app-sidebar-link')]"
                          ".find(b => b.textContent.trim() === 'Duplicados').click()")
        self.see("Músicas duplicadas")
        typist = threading.Thread(target=answer_folder_dialog,
                                  args=("Selecionar pasta para buscar duplicadas", self.music))
        typist.start()
        self.press("Escolher…")
        typist.join(timeout=60)
        self.see(self.music)
        self.press("Buscar duplicadas")
        self.see("Blue Harbour — Night Drive", timeout=30)

    def preview_times(self):
        return self.page.execute("return [...document.querySelectorAll('.preview-time')].map(t => t.textContent)")

    def wait_until_played(self, what):
        # The position shown reaches a second: the element really plays.
        wait_for(lambda: [time for time in self.preview_times() if not time.startswith("0:00 /")], 30, what)

    def test_4_plays_a_duplicate_preview_whose_file_comes_late(self):
        self.open_duplicates_without_a_click()
        # The file's bytes arrive when the DJ's click no longer counts for a start: it plays all
        # the same.
        self.page.execute(
            "const fetched = window.fetch, delay = arguments[0]; window.fetch = (...call) =>"
            "  new Promise(done => setTimeout(done, delay)).then(() => fetched(...call));",
            USER_ACTIVATION_LAPSE_S * 1000)
        self.click("Tocar prévia")
        self.wait_until_played("the late preview to play")
        # The pause mark is drawn: no font installed beside the app has the pause sign.
        text, width = self.page.execute(
            "const pause = document.querySelector('[aria-label=\"Pausar prévia\"]');"
            "const mark = pause.querySelector('svg');"
            "return [pause.textContent, mark ? mark.getBoundingClientRect().width : 0];")
        self.assertEqual(text, "")
        self.assertGreater(width, 0)
        self.assertFalse(self.page.execute(TEXT_SHOWN, PREVIEW_REFUSED))

    def test_5_a_refused_preview_says_why_and_a_click_plays_it(self):
        self.open_section("Início", "O Tavix cuida")
        self.open_duplicates_without_a_click()
        self.press("Tocar prévia")
        self.see(PREVIEW_REFUSED)
        self.assertEqual(len(self.preview_times()), 1)
        self.assertTrue(self.preview_times()[0].startswith("0:00 /"))
        # The DJ's own click on the same button plays it, and the reason goes.
        self.click("Tocar prévia")
        self.wait_until_played("the preview to play")
        self.assertFalse(self.page.execute(TEXT_SHOWN, PREVIEW_REFUSED))

    def test_6_downloads_a_youtube_link(self):
        self.open_section("Downloads", "Baixar músicas")
        self.page.send_keys(self.page.element("return document.getElementById('youtube-link');"),
                            "https://www.youtube.com/watch?v=dash")
        self.click("Analisar")
        self.see("Áudio original: AAC ~130kbps. Será gravado em MP3 192kbps", timeout=60)
        self.click("Baixar")
        file = os.path.join(self.destination, "Artista desconhecido - dash.mp3")
        self.see(f'"dash" baixada em {file} (MP3 192kbps).', timeout=120)
        self.assertEqual(os.listdir(self.destination), ["Artista desconhecido - dash.mp3"])

    # Last: it closes the program.
    def test_7_closing_with_crate_edits_pending_asks_first(self):
        self.open_section("Crates", "Crates")
        wait_for(lambda: self.page.element(CRATE_ROW, "Deep"), 30, "the crate tree")
        self.drag_with_the_mouse("Deep", "Ambient")
        self.button("Aplicar (1)")
        question = "^Alterações não aplicadas$"

        # Kept: the window, the page and the edit stay.
        ask_to_close("^Tavix$")
        dialog = subprocess.run(["xdotool", "search", "--sync", "--name", question], capture_output=True,
                                text=True, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
        wait_for(lambda: not windows_named(question), 20, "the question to go")
        self.button("Aplicar (1)")

        # Closed without applying: the program ends and the folders stay where they were.
        ask_to_close("^Tavix$")
        dialog = subprocess.run(["xdotool", "search", "--sync", "--name", question], capture_output=True,
                                text=True, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "alt+f"], check=True, timeout=10)
        wait_for(lambda: not windows_named("^Tavix$"), 30, "the window to close")
        self.assertTrue(os.path.isdir(os.path.join(self.music, "House", "Deep")))


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    reasons = [reason for missing, reason in (
        (not os.environ.get("DISPLAY"), "no display"),
        (not os.environ.get("TAVIX_TEST_KEYRING"), "no test keyring (run inside scripts/with-test-keyring.sh)"),
        (shutil.which("WebKitWebDriver") is None, "no WebKitWebDriver"),
    ) if missing]
    if reasons:
        print("skipped:", reasons[0])
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
