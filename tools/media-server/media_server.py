#!/usr/bin/python3
"""Serves the files of one folder on 127.0.0.1 for tests, as YouTube's media servers would.

Usage: media_server.py ROOT [--port N] [--log FILE]. Prints the port on the first line of
standard output once it listens, then serves until killed. With --log, each request once
answered appends a JSON line to FILE: start and end (seconds since the epoch), path, query.
  GET /NAME           the file ROOT/NAME, else ROOT/NAME.mpd (Range works); else, when there
                      is ROOT/NAME.m4a, a redirect to /NAME.m4a: yt-dlp takes a direct link's
                      format from the name's extension and finds no audio in a name without one
  GET /hang-NAME      the headers and the first KiB of NAME, then nothing for 60 s
  GET /mute-NAME      nothing at all for 60 s, not even the headers
  GET /slow-NAME      NAME at about 32 KiB/s
  GET /search?q=TEXT  the name that ROOT/search.json maps TEXT to, or 404 (no result)
Names are single path components; anything else is 404. Standard library only.
"""
import argparse
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TYPES = {".mpd": "application/dash+xml", ".m4a": "audio/mp4", ".mp4": "audio/mp4",
         ".webm": "audio/webm", ".mp3": "audio/mpeg"}


class Handler(BaseHTTPRequestHandler):
    root = "."
    log = None
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def find(self, name):
        if not name or "/" in name or name in (".", ".."):
            return None
        for candidate in (name, name + ".mpd"):
            path = os.path.join(self.root, candidate)
            if os.path.isfile(path):
                return path
        return None

    def redirect_to_m4a(self, name):
        if not self.find(name + ".m4a"):
            return False
        self.send_response(302)
        self.send_header("Location", "/" + urllib.parse.quote(name + ".m4a"))
        self.send_header("Content-Length", "0")
        self.end_headers()
        return True

    def send_text(self, status, text):
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        start = time.time()
        try:
            self.serve()
        finally:
            if self.log:
                url = urllib.parse.urlsplit(self.path)
                entry = {"start": start, "end": time.time(),
                         "path": urllib.parse.unquote(url.path), "query": url.query}
                with self.log_lock, open(self.log, "a", encoding="utf-8") as out:
                    out.write(json.dumps(entry) + "\n")

    def serve(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if path == "/search":
            query = urllib.parse.parse_qs(url.query).get("q", [""])[0]
            try:
                with open(os.path.join(self.root, "search.json"), encoding="utf-8") as f:
                    table = json.load(f)
            except OSError:
                table = {}
            if query in table:
                return self.send_text(200, table[query])
            return self.send_text(404, "no result")
        if path.startswith("/mute-"):
            time.sleep(60)
            return
        hang = path.startswith("/hang-")
        slow = path.startswith("/slow-")
        found = self.find(path[len("/hang-"):] if hang or slow else path[1:])
        if found is None:
            if not hang and self.redirect_to_m4a(path[1:]):
                return
            return self.send_text(404, "not found")
        with open(found, "rb") as f:
            data = f.read()
        start, end = 0, len(data)
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes="):
            first, _, last = ranged[6:].partition("-")
            start = int(first or 0)
            end = int(last) + 1 if last else len(data)
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(found)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(end - start))
        if ranged:
            self.send_header("Content-Range", f"bytes {start}-{end - 1}/{len(data)}")
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        if hang:
            self.wfile.write(data[start:start + 1024])
            self.wfile.flush()
            time.sleep(60)
            return
        if slow:
            for at in range(start, end, 4096):
                self.wfile.write(data[at:min(at + 4096, end)])
                self.wfile.flush()
                time.sleep(0.125)
            return
        self.wfile.write(data[start:end])


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away in the middle (a killed download) is no error.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    options = parser.parse_args()
    Handler.root = options.root
    Handler.log = options.log
    server = Server(("127.0.0.1", options.port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
