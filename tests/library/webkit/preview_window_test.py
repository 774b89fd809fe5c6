"""The preview's road in the real window under Xvfb: a scan, the file's bytes fetched from the
app scheme into a blob URL, and an audio element that plays it."""

import argparse
import os
import struct
import sys
import tempfile
import time
import unittest

SHELL_WEBKIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "webkit")
sys.path.insert(0, SHELL_WEBKIT)
from webdriver import Driver  # noqa: E402

PROGRAM = None


def chunk(kind, body):
    padding = b"\0" if len(body) % 2 else b""
    return kind + struct.pack("<I", len(body)) + body + padding


def write_tagged_wav(path, artist, title, seconds=3):
    """8 kHz 8-bit silence with a RIFF INFO list."""
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
    info = b"INFO" + chunk(b"IART", artist.encode() + b"\0") + chunk(b"INAM", title.encode() + b"\0")
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", b"\x80" * (8000 * seconds)) + chunk(b"LIST", info)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(chunk(b"RIFF", body))


PLAY_FROM_BLOB = """
const done = arguments[arguments.length - 1];
const path = arguments[0];
fetch('/__tavix/media?' + new URLSearchParams({path}))
  .then(reply => reply.ok ? reply.blob() : Promise.reject('status ' + reply.status))
  .then(blob => {
    const url = URL.createObjectURL(blob);
    let audio = new Audio(url);
    audio.muted = true;
    let tries = 1;
    const started = Date.now();
    const poll = () => {
      if (audio.currentTime > 0.3) {
        audio.pause();
        return done({time: audio.currentTime, duration: audio.duration});
      }
      if (Date.now() - started > 8000) return done({error: 'no progress', state: audio.readyState,
        media_error: audio.error && audio.error.code});
      setTimeout(poll, 100);
    };
    audio.play().then(poll, e => done({error: String(e)}));
  }, e => done({error: String(e)}));
"""


# While the file loads and plays: a timer every 50 ms, and a bridge call on each tick, which the
# window's UI thread must answer. Reports the longest gap between ticks and the slowest answer.
# While the file is fetched: a timer every 50 ms, and a bridge call on each tick, which the
# window's UI thread must answer. Reports the longest gap between ticks and the slowest answer
# during the fetch, then plays the file.
PLAY_WHILE_TIMING = """
const done = arguments[arguments.length - 1];
const path = arguments[0];
const begun = performance.now();
let lastTick = begun, longestGap = 0, slowestAnswer = 0, answers = 0, fetching = true;
const timer = setInterval(() => {
  const now = performance.now();
  longestGap = Math.max(longestGap, now - lastTick);
  lastTick = now;
  window.__TAVIX__.invoke('get_config').then(() => {
    if (fetching) slowestAnswer = Math.max(slowestAnswer, performance.now() - now);
    answers += 1;
  });
}, 50);
const finish = (result) => {
  clearInterval(timer);
  done(Object.assign(result, {longestGap, slowestAnswer, answers}));
};
let fetchMs = 0;
fetch('/__tavix/media?' + new URLSearchParams({path}))
  .then(reply => reply.ok ? reply.blob() : Promise.reject('status ' + reply.status))
  .then(blob => {
    fetching = false;
    fetchMs = performance.now() - begun;
    clearInterval(timer);
    const url = URL.createObjectURL(blob);
    let audio = new Audio(url);
    audio.muted = true;
    let tries = 1;
    const started = Date.now();
    const poll = () => {
      if (audio.currentTime > 0.3) {
        audio.pause();
        return finish({time: audio.currentTime, duration: audio.duration, fetchMs});
      }
      if (Date.now() - started > 20000) return finish({error: 'no progress', state: audio.readyState, fetchMs});
      setTimeout(poll, 100);
    };
    // WebKit's media engine now and then refuses a large blob at first (NotSupportedError); a
    // new element for the same bytes plays it, as a second click on the row does.
    const attempt = () => audio.play().then(poll, e => {
      if (tries < 3 && String(e).startsWith('NotSupportedError')) {
        tries += 1;
        audio = new Audio(url);
        audio.muted = true;
        return attempt();
      }
      finish({error: String(e), tries});
    });
    attempt();
  }, e => finish({error: String(e)}));
"""


class PreviewWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        cls.music = os.path.join(cls.scratch.name, "música")
        write_tagged_wav(os.path.join(cls.music, "a.wav"), "Blue Harbour", "Night Drive")
        write_tagged_wav(os.path.join(cls.music, "sub", "b.wav"), "blue harbour", "Night Drive (feat. X)")
        write_tagged_wav(os.path.join(cls.music, "solo.wav"), "Solo", "Once")
        # About 48 MB, and a short copy with its tags: a hard link would be the same file, no copy.
        cls.large = os.path.join(cls.music, "large", "long mix.wav")
        write_tagged_wav(cls.large, "Long", "Mix", seconds=6000)
        write_tagged_wav(os.path.join(cls.music, "large", "long mix copy.wav"), "Long", "Mix")
        os.environ["XDG_DATA_HOME"] = os.path.join(cls.scratch.name, "data")
        cls.driver = Driver(PROGRAM, ["--automation"])
        cls.page = cls.driver.session
        # Streaming the large file can take longer than WebDriver's default 30 s on a busy machine.
        cls.page.set_script_timeout(120000)
        deadline = time.time() + 10
        while cls.page.execute("return document.readyState") != "complete" and time.time() < deadline:
            time.sleep(0.1)

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()
        cls.scratch.cleanup()

    def invoke(self, command, args):
        return self.page.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__TAVIX__.invoke(arguments[0], arguments[1])"
            "  .then(ok => done({ok}), error => done({error}));",
            command, args)

    def test_a_scanned_file_plays_and_others_are_refused(self):
        reply = self.invoke("scan_duplicates", {"folderPath": self.music})
        tracks = next([track["path"] for track in group["tracks"]] for group in reply["ok"]["groups"]
                      if group["title"].startswith("Night Drive"))
        self.assertEqual(sorted(tracks), sorted([os.path.join(self.music, "a.wav"),
                                                 os.path.join(self.music, "sub", "b.wav")]))
        played = self.page.execute_async(PLAY_FROM_BLOB, tracks[0])
        self.assertNotIn("error", played, played)
        self.assertGreater(played["time"], 0.3)
        self.assertAlmostEqual(played["duration"], 3.0, places=1)
        statuses = self.page.execute_async(
            "const done = arguments[arguments.length - 1];"
            "Promise.all(arguments[0].map(path => fetch('/__tavix/media?' +"
            "  new URLSearchParams({path})).then(r => r.status))).then(done, e => done(String(e)));",
            [os.path.join(self.music, "solo.wav"), "/etc/passwd"])
        self.assertEqual(statuses, [403, 403])

    def test_a_large_file_plays_while_the_window_keeps_answering(self):
        reply = self.invoke("scan_duplicates", {"folderPath": self.music})
        self.assertIn("Long", [group["artist"] for group in reply["ok"]["groups"]])
        played = self.page.execute_async(PLAY_WHILE_TIMING, self.large)
        print("large preview:", played, file=sys.stderr)
        self.assertNotIn("error", played, played)
        self.assertAlmostEqual(played["duration"], 6000.0, places=0)
        self.assertGreater(played["answers"], 0)
        # The page's timer keeps firing while the file streams in (generous for a loaded
        # machine: the page's own process is busy taking in the bytes).
        self.assertLess(played["longestGap"], 4000, played)


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    if not os.environ.get("DISPLAY"):
        print("no display: skipped")
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
