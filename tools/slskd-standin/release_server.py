#!/usr/bin/env python3
"""A stand-in for GitHub's release service for the slskd daemon, for tests (loopback only).

  GET /repos/slskd/slskd/releases/tags/0.26.0   the release record: ten assets
      "slskd-0.26.0-<rid>.zip" with "name", "browser_download_url", "digest" ("sha256:...")
      and "size"; a request without a User-Agent gets 403, as on GitHub
  GET /slskd/slskd/releases/download/0.26.0/<asset>   302 to the file, as GitHub does
  GET /files/<asset>                                  the archive

The linux-x64 archive holds the stand-in daemon (slskd.py beside this file) as "slskd"
(mode 0755), the win-x64 one holds it as "slskd.exe", each with LICENSE, config/, etc/ and
wwwroot/, like the real release. The controls below shape both of these assets.

Control (tests):
  POST /dev/config {"lookup": "normal" | "rate_limit" | "html",
                    "digest": "correct" | "missing" | "null" | "upper" | "wrong" | "sha512",
                    "archive": "normal" | "corrupt" | "no_executable" | "in_subfolder",
                    "download": "normal" | "not_found" | "cut_short",
                    "redirectTo": URL (the download's 302 goes there instead)}
  POST /dev/reset   GET /dev/requests (method, path, userAgent of each request, in order)

Run: python3 release_server.py [--port 0] [--ready-file PATH] [--tls-cert C --tls-key K]
"""

import argparse
import hashlib
import io
import json
import os
import ssl
import stat
import sys
import threading
import time
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

VERSION = "0.26.0"
RIDS = ["win-x64", "win-arm64", "linux-x64", "linux-arm64", "linux-arm", "linux-musl-x64",
        "linux-musl-arm64", "osx-x64", "osx-arm64", "linux-musl-arm"]
# The assets the program installs, and the name of the program in each.
PROGRAMS = {"linux-x64": "slskd", "win-x64": "slskd.exe"}
HERE = os.path.dirname(os.path.abspath(__file__))
RATE_LIMIT = {
    "message": "API rate limit exceeded for 127.0.0.1. (But here's the good news: "
               "Authenticated requests get a higher rate limit. Check out the documentation "
               "for more details.)",
    "documentation_url": "https://docs.github.com/rest/overview/resources-in-the-rest-api"
                         "#rate-limiting",
}


def add_file(archive, name, content, mode=0o644):
    info = zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0))
    info.external_attr = (stat.S_IFREG | mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, content)


def build_archive(kind, program="slskd"):
    if kind == "corrupt":
        # Fixed bytes, so the published digest matches and only the unpacking fails.
        return b"PK\x03\x04" + hashlib.sha256(b"corrupt").digest() * 64
    with open(os.path.join(HERE, "slskd.py"), "rb") as source:
        daemon = source.read()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        if kind == "normal":
            add_file(archive, program, daemon, 0o755)
        elif kind == "in_subfolder":
            add_file(archive, "slskd-%s/%s" % (VERSION, program), daemon, 0o755)
        add_file(archive, "LICENSE", b"GNU AFFERO GENERAL PUBLIC LICENSE\n")
        add_file(archive, "config/slskd.example.yml", b"# slskd configuration\n")
        add_file(archive, "etc/README.md", b"slskd\n")
        add_file(archive, "wwwroot/index.html", b"<!doctype html><title>slskd</title>\n")
    return buffer.getvalue()


def default_config():
    return {"lookup": "normal", "digest": "correct", "archive": "normal",
            "download": "normal", "redirectTo": None}


class ReleaseServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, scheme):
        super().__init__(address, Handler)
        self.scheme = scheme
        self.lock = threading.Lock()
        self.config = default_config()
        self.requests = []

    def origin(self):
        return "%s://127.0.0.1:%d" % (self.scheme, self.server_address[1])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def send_json(self, status, value, extra=()):
        self.send_body(status, json.dumps(value).encode(), "application/json; charset=utf-8",
                       extra)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = json.loads(self.rfile.read(length) or b"{}")
        with self.server.lock:
            if self.path == "/dev/config":
                self.server.config.update(body)
            elif self.path == "/dev/reset":
                self.server.config = default_config()
                self.server.requests = []
        self.send_json(200, {})

    def do_GET(self):
        server = self.server
        if self.path == "/dev/requests":
            with server.lock:
                return self.send_json(200, {"requests": list(server.requests)})
        with server.lock:
            server.requests.append({"method": "GET", "path": self.path,
                                    "userAgent": self.headers.get("User-Agent")})
            config = dict(server.config)
        if self.path == "/repos/slskd/slskd/releases/tags/%s" % VERSION:
            return self.release(config)
        if self.path.startswith("/slskd/slskd/releases/download/%s/" % VERSION):
            if config["download"] == "not_found":
                return self.send_body(404, b"Not Found", "text/plain")
            target = config["redirectTo"] or "%s/files/%s" % (server.origin(),
                                                              self.path.rsplit("/", 1)[1])
            return self.send_body(302, b"", "text/html", [("Location", target)])
        served = {"/files/slskd-%s-%s.zip" % (VERSION, rid): rid for rid in PROGRAMS}
        if self.path in served:
            archive = build_archive(config["archive"], PROGRAMS[served[self.path]])
            if config["download"] == "cut_short":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(archive)))
                self.end_headers()
                self.wfile.write(archive[: len(archive) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            return self.send_body(200, archive, "application/octet-stream")
        return self.send_json(404, {"message": "Not Found"})

    def release(self, config):
        if not self.headers.get("User-Agent"):
            return self.send_json(403, {"message": "Request forbidden by administrative rules. "
                                                   "Please make sure your request has a "
                                                   "User-Agent header"})
        if config["lookup"] == "rate_limit":
            return self.send_json(403, RATE_LIMIT, [("X-RateLimit-Remaining", "0")])
        if config["lookup"] == "html":
            return self.send_body(200, b"<!DOCTYPE html><html><body>Unicorn!</body></html>",
                                  "text/html; charset=utf-8")
        origin = self.server.origin()
        assets = []
        for rid in RIDS:
            name = "slskd-%s-%s.zip" % (VERSION, rid)
            shaped = rid in PROGRAMS
            archive = build_archive(config["archive"] if shaped else "normal",
                                    PROGRAMS.get(rid, "slskd"))
            digest = "sha256:" + hashlib.sha256(archive).hexdigest()
            entry = {"name": name, "content_type": "application/zip", "size": len(archive),
                     "browser_download_url": "%s/slskd/slskd/releases/download/%s/%s"
                                             % (origin, VERSION, name)}
            if shaped:
                kind = config["digest"]
                if kind == "null":
                    digest = None
                elif kind == "upper":
                    digest = "sha256:" + digest[7:].upper()
                elif kind == "wrong":
                    digest = "sha256:" + "0" * 64
                elif kind == "sha512":
                    digest = "sha512:" + hashlib.sha512(archive).hexdigest()
                if kind != "missing":
                    entry["digest"] = digest
            else:
                entry["digest"] = digest
            assets.append(entry)
        self.send_json(200, {"tag_name": VERSION, "name": VERSION, "assets": assets})


def watch_parent(parent):
    def run():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)
    threading.Thread(target=run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready-file")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--exit-with-parent", action="store_true")
    args = parser.parse_args()
    if args.exit_with_parent:
        watch_parent(os.getppid())
    server = ReleaseServer(("127.0.0.1", args.port), "https" if args.tls_cert else "http")
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w", encoding="utf-8") as ready:
            ready.write(server.origin())
        os.replace(args.ready_file + ".tmp", args.ready_file)
    print("slskd release stand-in at %s" % server.origin(), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
