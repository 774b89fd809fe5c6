#!/usr/bin/env python3
"""A stand-in for the slskd 0.26.0 daemon, for the project's tests (loopback only).

Started exactly like the real daemon (installed as "slskd", same options, same SLSKD_*
environment variables), it checks its options as the real one does (an invalid one prints a
message and exits 0), serves the REST interface under /api/v0 with the X-API-Key check (401
with an empty body; none with --no-auth, as a remote daemon must run), camelCase JSON with
nulls left out, and pretends to log in to the Soulseek network.

Its state folder is $TAVIX_SLSKD_STANDIN_DIR, else its --app-dir. There it writes
  launch.json    the command line, the working folder and the SLSKD_* environment it got
  requests.jsonl one JSON line per request (time: its arrival in seconds since the epoch,
                 method, path, query, apiKey, contentType, body)
and it reads, on every request, behavior.json (all keys optional):
  login          "success" (default), "reject" (the server refuses the login: the daemon ends
                 "Disconnected" and does not retry), "connect_only" (connected, never logged
                 in), "unreachable" (never connected)
  loginDelayMs   time from start until the login (or its refusal), default 300
  serverStates   [[atMs, state], ...] in place of the two keys above: from each time after
                 start the server state is that one of "Disconnected", "Connecting",
                 "Connected", "Connected, LoggingIn", "Connected, LoggedIn" (a drop and the
                 daemon's own reconnect, for instance)
  application    "normal" (default), "non_json" (200 with an HTML page), "hang" (accepted,
                 never answered), "unauthorized" (401 whatever the key), "raw" (200 with
                 applicationBody as the body)
  exitAfterMs    exits by itself that long after start
  replyPadding   {"application" | "search" | "responses" | "transfers": bytes}: that reply's
                 JSON goes out after this many blanks, streamed; when the program stops reading,
                 cut_replies.jsonl gets a line {path, length, sent}

Like the real daemon, it does not watch the program that started it, and a second instance
with the same app folder prints "An instance of slskd is already running" and exits 0.

Routes live in ROUTES: (method, path regex, handler); a handler gets the request and the
match and returns (status, value) where value is JSON-able, bytes, or None for no body.
"""

import fcntl
import ipaddress
import json
import os
import re
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

VERSION = "0.26.0"
STARTED = time.monotonic()

# option name -> (environment variable, takes a value)
OPTIONS = {
    "--http-ip-address": ("SLSKD_HTTP_IP_ADDRESS", True),
    "--http-port": ("SLSKD_HTTP_PORT", True),
    "--api-key": ("SLSKD_API_KEY", True),
    "--slsk-username": ("SLSKD_SLSK_USERNAME", True),
    "--slsk-password": ("SLSKD_SLSK_PASSWORD", True),
    "--username": ("SLSKD_USERNAME", True),
    "--password": ("SLSKD_PASSWORD", True),
    "--app-dir": ("SLSKD_APP_DIR", True),
    "--downloads": ("SLSKD_DOWNLOADS_DIR", True),
    "--incomplete": ("SLSKD_INCOMPLETE_DIR", True),
    "--shared": ("SLSKD_SHARED_DIR", True),
    "--content-path": ("SLSKD_CONTENT_PATH", True),
    "--headless": ("SLSKD_HEADLESS", False),
    "--no-https": ("SLSKD_NO_HTTPS", False),
    "--no-version-check": ("SLSKD_NO_VERSION_CHECK", False),
    "--volatile": ("SLSKD_VOLATILE", False),
    "--no-share-scan": ("SLSKD_NO_SHARE_SCAN", False),
    "--no-logo": ("SLSKD_NO_LOGO", False),
    "--no-auth": ("SLSKD_NO_AUTH", False),
}


def fail(message):
    # The real daemon prints why and exits 0 on every start-up failure.
    print(message, flush=True)
    sys.exit(0)


def parse_command_line(argv):
    """Options as the real daemon reads them: defaults < environment < command line. Like its
    parser, a value that starts with "-" is not taken as a value, and one holding a double
    quote is cut there."""
    values = {"SLSKD_HTTP_PORT": "5030", "SLSKD_HTTP_IP_ADDRESS": "0.0.0.0",
              "SLSKD_USERNAME": "slskd", "SLSKD_PASSWORD": "slskd"}
    for name, (variable, _) in OPTIONS.items():
        if variable in os.environ:
            values[variable] = os.environ[variable]
    index = 0
    while index < len(argv):
        argument = argv[index]
        index += 1
        if argument not in OPTIONS:
            continue  # unknown options are ignored
        variable, takes_value = OPTIONS[argument]
        if not takes_value:
            values[variable] = "true"
            continue
        if index >= len(argv) or argv[index].startswith("-"):
            values.pop(variable, None)
            continue
        value = argv[index]
        index += 1
        values[variable] = value.split('"', 1)[0]
    return values


def check_folder(name, path):
    if not path:
        return
    if not os.path.isabs(path) or any(part in (".", "..") for part in path.split("/")):
        fail("Invalid configuration: %s must be an absolute path" % name)
    if not os.path.isdir(path) or not os.access(path, os.W_OK):
        fail("Invalid configuration: %s does not exist or is not writable" % name)


def check_options(values):
    try:
        ipaddress.ip_address(values.get("SLSKD_HTTP_IP_ADDRESS", ""))
    except ValueError:
        fail("Invalid configuration: HttpIpAddress must be an IP address")
    try:
        port = int(values.get("SLSKD_HTTP_PORT", ""))
    except ValueError:
        port = 0
    if not 1 <= port <= 65535:
        fail("Invalid configuration: HttpPort must be between 1 and 65535")
    key = values.get("SLSKD_API_KEY")
    if key is not None and not 16 <= len(key) <= 255:
        fail("Invalid configuration: the API key must be 16 to 255 characters long")
    check_folder("Downloads", values.get("SLSKD_DOWNLOADS_DIR"))
    check_folder("Incomplete", values.get("SLSKD_INCOMPLETE_DIR"))
    for shared in filter(None, values.get("SLSKD_SHARED_DIR", "").split(";")):
        if (shared != shared.strip() or not os.path.isabs(shared)
                or any(part in (".", "..") for part in shared.split("/"))):
            fail("Invalid configuration: shared directory %r is not an absolute path" % shared)
    content = values.get("SLSKD_CONTENT_PATH")
    if content is not None:
        base = os.path.dirname(os.path.abspath(sys.argv[0]))
        if not os.path.isdir(os.path.join(base, content)):
            fail("Invalid configuration: content path %r does not exist" % content)
    return port


STATE_FLAGS = {
    "Disconnected": {},
    "Connecting": dict(isConnecting=True, isTransitioning=True),
    "Connected": dict(isConnected=True),
    "Connected, LoggingIn": dict(isConnected=True, isLoggingIn=True, isTransitioning=True),
    "Connected, LoggedIn": dict(isConnected=True, isLoggedIn=True),
}


def server_timeline(behavior):
    """[(ms after start, state)] in time order, from serverStates or from login/loginDelayMs."""
    if "serverStates" in behavior:
        return sorted(((float(at), state) for at, state in behavior["serverStates"]),
                      key=lambda entry: entry[0])
    mode = behavior.get("login", "success")
    delay = float(behavior.get("loginDelayMs", 300))
    if mode == "unreachable":
        return [(0, "Disconnected")]
    connected = "Connected" if mode == "connect_only" else "Connected, LoggingIn"
    timeline = [(0, "Connecting"), (delay / 2, connected)]
    if mode == "reject":
        timeline.append((delay, "Disconnected"))
    elif mode != "connect_only":
        timeline.append((delay, "Connected, LoggedIn"))
    return timeline


class Daemon:
    def __init__(self, values, state_dir):
        self.values = values
        self.state_dir = state_dir
        self.log_lock = threading.Lock()

    def path(self, name):
        return os.path.join(self.state_dir, name)

    def behavior(self):
        try:
            with open(self.path("behavior.json"), encoding="utf-8") as source:
                behavior = json.load(source)
        except (OSError, ValueError):
            return {}
        return behavior if isinstance(behavior, dict) else {}

    def record(self, entry):
        with self.log_lock, open(self.path("requests.jsonl"), "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def server_state(self):
        behavior = self.behavior()
        elapsed_ms = (time.monotonic() - STARTED) * 1000.0
        state = "Disconnected"
        for at_ms, named in server_timeline(behavior):
            if elapsed_ms >= at_ms:
                state = named
        flags = dict(isConnected=False, isConnecting=False, isLoggedIn=False,
                     isLoggingIn=False, isTransitioning=False)
        flags.update(STATE_FLAGS[state])
        server = {"address": "vps.slsknet.org:2271", "state": state}
        if flags["isConnected"]:
            server["ipEndPoint"] = "208.76.170.59:2271"
        server.update(flags)
        return server


def handle_application(request, match):
    daemon = request.server.daemon
    behavior = daemon.behavior()
    mode = behavior.get("application", "normal")
    if mode == "non_json":
        return 200, b"<html><body>slskd</body></html>"
    if mode == "raw":
        return 200, behavior.get("applicationBody", "").encode("utf-8")
    return 200, {
        "version": {"full": VERSION, "current": VERSION, "isUpdateAvailable": False},
        "server": daemon.server_state(),
        "user": {"username": daemon.values.get("SLSKD_SLSK_USERNAME")},
    }


# ---- Searches and transfers ---------------------------------------------------------------
#
# behavior.json keys read here (all optional):
#   searchStartMs  how long a search start takes; another start meanwhile gets 429 (default 50)
#   enqueueMs      how long an enqueue takes; beyond two at once the daemon answers 429 (50)
#   searches       {searchText: script}; a script's keys: startStatus (answer the start with it),
#                  startHang (never answer the start), responses (slskd response objects, in
#                  arrival order), firstResponseMs (200), responseGapMs (50), stopDelayMs
#                  (from a stop until the search reads complete, 100), responsesReply
#                  ({"status", "body"}: answer the responses request with these raw bytes)
#   transfers      {remote filename: script}; a script's keys: outcome ("Succeeded" (default),
#                  "Errored", "TimedOut", "Rejected", "Cancelled", "never"), source (file whose
#                  bytes are delivered; without it the transfer delivers `size` zero bytes),
#                  queuedMs (100), transferMs (200), moveDelayMs (from "Completed, Succeeded"
#                  until the file is in the downloads folder, 200), failEnqueue (201 with the
#                  file under "failed"), retryAfterMs (an "Errored" or "TimedOut" transfer is
#                  tried again that long after it ended, and then succeeds)
# A transfer whose enqueued size differs from its source ends "Completed, Aborted"; a file
# without a script is rejected by the peer; a file still being transferred is listed under
# "failed", and an ended transfer of the same file is replaced by the new one. Like the real
# daemon, a transfer runs to its end unless it is cancelled (DELETE .../{id}, "?remove=true"
# also drops its record): until "Completed, Succeeded" a cancel ends it "Completed, Cancelled"
# and nothing reaches the downloads folder; after that the file is moved there all the same.

import shutil
import uuid
from datetime import datetime, timezone
from urllib.parse import parse_qs, unquote

DOTNET_EPOCH_TICKS = 621355968000000000


def iso_now():
    return datetime.now(timezone.utc).isoformat().replace("+00:00", "Z")


def ms(script, key, default):
    return script.get(key, default) / 1000.0


class Exchange:
    """State of searches and transfers, shared by the request threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.searches = {}
        self.transfers = {}  # username -> list of transfer dicts
        self.starting_search = False
        self.enqueues_running = 0


EXCHANGE = Exchange()


def search_script(daemon, text):
    return daemon.behavior().get("searches", {}).get(text, {})


def file_count(response):
    files = response.get("files") if isinstance(response, dict) else None
    return len(files) if isinstance(files, list) else 0


def settle_search(search, now):
    """Completes a running search once a limit, its timeout or a stop has ended it."""
    if search["isComplete"]:
        return
    stopped = search.get("stoppedAt")
    cut = now if stopped is None else min(now, stopped)
    arrivals = search["arrivals"]
    files = 0
    for index, (at, response) in enumerate(arrivals):
        if at > cut:
            break
        files += file_count(response)
        if index + 1 >= search["responseLimit"]:
            return finish_search(search, index + 1, "Completed, ResponseLimitReached")
        if files >= search["fileLimit"]:
            return finish_search(search, index + 1, "Completed, FileLimitReached")
    if stopped is not None:
        if now >= stopped + ms(search["script"], "stopDelayMs", 100):
            finish_search(search, sum(1 for at, _ in arrivals if at <= stopped),
                          "Completed, Cancelled")
        return
    last = arrivals[-1][0] if arrivals else search["started"]
    if now >= last + search["searchTimeout"]:
        finish_search(search, len(arrivals), "Completed, TimedOut")


def finish_search(search, count, state):
    if search["isComplete"]:
        return
    search["isComplete"] = True
    search["state"] = state
    search["responses"] = [response for _, response in search["arrivals"][:count]]
    search["endedAt"] = iso_now()


def search_record(search):
    responses = search["responses"] if search["isComplete"] else []
    record = {
        "id": search["id"], "searchText": search["searchText"], "state": search["state"],
        "isComplete": search["isComplete"], "fileLimit": search["fileLimit"],
        "responseLimit": search["responseLimit"], "searchTimeout": search["searchTimeoutMs"],
        "responseCount": len(responses),
        "fileCount": sum(len(r.get("files", [])) for r in responses if isinstance(r, dict)),
        "lockedFileCount": 0, "startedAt": search["startedAt"], "token": search["token"],
    }
    if "endedAt" in search:
        record["endedAt"] = search["endedAt"]
    return record


def handle_search_start(request, match):
    daemon = request.server.daemon
    if not daemon.server_state().get("isLoggedIn"):
        return 409, "The server connection must be connected and logged in to perform a search"
    try:
        body = json.loads(request.request_body or b"{}")
    except ValueError:
        return 400, None
    if not isinstance(body, dict) or not isinstance(body.get("searchText"), str):
        return 400, None
    with EXCHANGE.lock:
        if EXCHANGE.starting_search:
            return 429, "Only one concurrent operation is permitted. Wait until the previous operation is complete and try again."
        EXCHANGE.starting_search = True
    behavior = daemon.behavior()
    try:
        text = body["searchText"]
        script = search_script(daemon, text)
        time.sleep(behavior.get("searchStartMs", 50) / 1000.0)
        if script.get("startHang"):
            time.sleep(3600)
        if "startStatus" in script:
            return script["startStatus"], None
        search_id = str(body.get("id") or uuid.uuid4())
        now = time.monotonic()
        first = ms(script, "firstResponseMs", 200)
        gap = ms(script, "responseGapMs", 50)
        timeout_ms = body.get("searchTimeout", 15000)
        search = {
            "id": search_id, "searchText": text, "script": script, "state": "InProgress",
            "isComplete": False, "started": now, "startedAt": iso_now(),
            "fileLimit": body.get("fileLimit", 10000), "responseLimit": body.get("responseLimit", 100),
            "searchTimeoutMs": timeout_ms, "searchTimeout": timeout_ms / 1000.0,
            "token": len(EXCHANGE.searches) + 1, "responses": [],
            "arrivals": [(now + first + index * gap, response)
                         for index, response in enumerate(script.get("responses", []))],
        }
        with EXCHANGE.lock:
            EXCHANGE.searches[search_id] = search
            return 200, search_record(search)
    finally:
        with EXCHANGE.lock:
            EXCHANGE.starting_search = False


def find_search(match):
    search = EXCHANGE.searches.get(match.group(1).lower())
    if search is not None:
        settle_search(search, time.monotonic())
    return search


def handle_search_get(request, match):
    with EXCHANGE.lock:
        search = find_search(match)
        return (404, None) if search is None else (200, search_record(search))


def handle_search_stop(request, match):
    with EXCHANGE.lock:
        search = find_search(match)
        if search is None:
            return 404, None
        if not search["isComplete"] and "stoppedAt" not in search:
            search["stoppedAt"] = time.monotonic()
        return 200, search_record(search)


def handle_search_delete(request, match):
    with EXCHANGE.lock:
        if EXCHANGE.searches.pop(match.group(1).lower(), None) is None:
            return 404, None
        return 204, None


def handle_search_responses(request, match):
    with EXCHANGE.lock:
        search = find_search(match)
        if search is None:
            return 404, None
        reply = search["script"].get("responsesReply")
        if reply is not None:
            return reply.get("status", 200), reply.get("body", "").encode("utf-8")
        return 200, search["responses"] if search["isComplete"] else []


def safe_component(name):
    name = name.replace("\0", "_")
    return "_" if name in ("", ".", "..") else name


def remote_parts(filename):
    return [part for part in re.split(r"[\\/]", filename)]


def transfer_view(transfer):
    return {key: value for key, value in transfer.items() if not key.startswith("_")}


class Cancelled(Exception):
    pass


def pause(transfer, seconds=None):
    """Waits, or raises Cancelled as soon as the transfer is cancelled."""
    if transfer["_cancel"].wait(seconds):
        raise Cancelled()


def run_transfer(daemon, transfer, script):
    try:
        attempt_transfer(daemon, transfer, script or {"outcome": "Rejected"})
    except Cancelled:
        end_transfer(transfer, "Completed, Cancelled")


def attempt_transfer(daemon, transfer, script):
    outcome = script.get("outcome", "Succeeded")
    pause(transfer, ms(script, "queuedMs", 100))
    if outcome == "Rejected":
        return end_transfer(transfer, "Completed, Rejected")
    transfer.update(state="Initializing")
    pause(transfer, 0.02)
    transfer.update(state="InProgress", startedAt=iso_now())
    if outcome == "never":
        pause(transfer)
    source = script.get("source")
    content = open(source, "rb").read() if source else b"\0" * transfer["size"]
    parts = [safe_component(part) for part in remote_parts(transfer["filename"])]
    incomplete = os.path.join(daemon.values["SLSKD_INCOMPLETE_DIR"],
                              safe_component(transfer["username"]), *parts)
    os.makedirs(os.path.dirname(incomplete), exist_ok=True)
    try:
        with open(incomplete, "wb") as out:
            out.write(content[: len(content) // 2])
            pause(transfer, ms(script, "transferMs", 200))
            out.write(content[len(content) // 2:])
    except Cancelled:
        os.remove(incomplete)
        raise
    transfer.update(bytesTransferred=len(content))
    if len(content) != transfer["size"]:
        os.remove(incomplete)
        return end_transfer(transfer, "Completed, Aborted")
    if outcome != "Succeeded":
        os.remove(incomplete)
        end_transfer(transfer, "Completed, " + outcome)
        if outcome in ("Errored", "TimedOut") and "retryAfterMs" in script:
            pause(transfer, ms(script, "retryAfterMs", 0))
            retry = dict(script, outcome="Succeeded", queuedMs=0)
            retry.pop("retryAfterMs")
            transfer.update(attempts=transfer["attempts"] + 1)
            return attempt_transfer(daemon, transfer, retry)
        return
    end_transfer(transfer, "Completed, Succeeded")
    time.sleep(ms(script, "moveDelayMs", 200))
    folder = daemon.values["SLSKD_DOWNLOADS_DIR"]
    if len(parts) > 1:
        folder = os.path.join(folder, parts[-2])
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, parts[-1])
    if os.path.exists(target):
        stem, extension = os.path.splitext(parts[-1])
        ticks = int(time.time() * 10_000_000) + DOTNET_EPOCH_TICKS
        target = os.path.join(folder, "%s_%d%s" % (stem, ticks, extension))
    shutil.move(incomplete, target)


def end_transfer(transfer, state):
    transfer.update(state=state, endedAt=iso_now(), percentComplete=100.0 if
                    state.endswith("Succeeded") else transfer.get("percentComplete", 0.0))


def handle_enqueue(request, match):
    daemon = request.server.daemon
    username = unquote(match.group(1), errors="strict")
    try:
        files = json.loads(request.request_body or b"null")
    except ValueError:
        return 400, None
    if not isinstance(files, list) or not all(
            isinstance(f, dict) and isinstance(f.get("filename"), str) for f in files):
        return 400, None
    with EXCHANGE.lock:
        if EXCHANGE.enqueues_running >= 2:
            return 429, "Only one concurrent operation is permitted. Wait until the previous operation is complete and try again."
        EXCHANGE.enqueues_running += 1
    try:
        behavior = daemon.behavior()
        time.sleep(behavior.get("enqueueMs", 50) / 1000.0)
        enqueued, failed = [], []
        for entry in files:
            script = behavior.get("transfers", {}).get(entry["filename"])
            size = entry.get("size", 0)
            if (script or {}).get("failEnqueue"):
                failed.append({"filename": entry["filename"], "size": size})
                continue
            transfer = {
                "id": str(uuid.uuid4()), "username": username, "direction": "Download",
                "filename": entry["filename"], "size": size, "state": "Queued, Remotely",
                "requestedAt": iso_now(), "enqueuedAt": iso_now(), "bytesTransferred": 0,
                "averageSpeed": 0.0, "attempts": 1, "removed": False, "percentComplete": 0.0,
                "_cancel": threading.Event(),
            }
            with EXCHANGE.lock:
                records = EXCHANGE.transfers.setdefault(username, [])
                if any(r["filename"] == entry["filename"] and not r["state"].startswith(
                        "Completed") for r in records):
                    failed.append({"filename": entry["filename"], "size": size})
                    continue
                # An ended transfer of the same file gives way to the new one.
                records[:] = [r for r in records if r["filename"] != entry["filename"]]
                records.append(transfer)
            threading.Thread(target=run_transfer, args=(daemon, transfer, script),
                             daemon=True).start()
            enqueued.append(transfer_view(transfer))
        return 201, {"enqueued": enqueued, "failed": failed}
    finally:
        with EXCHANGE.lock:
            EXCHANGE.enqueues_running -= 1


def handle_transfers(request, match):
    username = unquote(match.group(1), errors="strict")
    with EXCHANGE.lock:
        transfers = [transfer_view(t) for t in EXCHANGE.transfers.get(username, [])]
    if not transfers:
        return 404, None
    directories = {}
    for transfer in transfers:
        directory = transfer["filename"].rpartition("\\")[0]
        directories.setdefault(directory, []).append(transfer)
    return 200, {"username": username, "directories": [
        {"directory": name, "fileCount": len(files), "files": files}
        for name, files in directories.items()]}


def handle_cancel(request, match):
    try:
        transfer_id = str(uuid.UUID(match.group(2)))
    except ValueError:
        return 400, None
    remove = parse_qs(urlsplit(request.path).query).get("remove", ["false"])[0].lower() == "true"
    with EXCHANGE.lock:
        for records in EXCHANGE.transfers.values():
            for transfer in records:
                if transfer["id"] != transfer_id:
                    continue
                transfer["_cancel"].set()
                if remove:
                    records.remove(transfer)
                return 204, None
    return 404, None


SEARCH_AND_TRANSFER_ROUTES = [
    ("POST", re.compile(r"^/api/v0/searches$"), handle_search_start),
    ("GET", re.compile(r"^/api/v0/searches/([0-9A-Fa-f-]{36})$"), handle_search_get),
    ("PUT", re.compile(r"^/api/v0/searches/([0-9A-Fa-f-]{36})$"), handle_search_stop),
    ("DELETE", re.compile(r"^/api/v0/searches/([0-9A-Fa-f-]{36})$"), handle_search_delete),
    ("GET", re.compile(r"^/api/v0/searches/([0-9A-Fa-f-]{36})/responses$"),
     handle_search_responses),
    ("POST", re.compile(r"^/api/v0/transfers/downloads/([^/]+)$"), handle_enqueue),
    ("GET", re.compile(r"^/api/v0/transfers/downloads/([^/]+)$"), handle_transfers),
    ("DELETE", re.compile(r"^/api/v0/transfers/downloads/([^/]+)/([^/]+)$"), handle_cancel),
]


ROUTES = [
    ("GET", re.compile(r"^/api/v0/application$"), handle_application),
] + SEARCH_AND_TRANSFER_ROUTES

# The replies that replyPadding can make larger, by its keys.
PADDED_REPLIES = {handle_application: "application", handle_search_get: "search",
                  handle_search_responses: "responses", handle_transfers: "transfers"}
PADDING_CHUNK = b" " * 65536


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Kestrel"
    sys_version = ""

    def log_message(self, *args):
        pass

    def handle_any(self, method):
        daemon = self.server.daemon
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        daemon.record({
            "time": time.time(), "method": method, "path": parts.path, "query": parts.query,
            "apiKey": self.headers.get("X-API-Key"),
            "contentType": self.headers.get("Content-Type"),
            "body": body.decode("utf-8", "replace"),
        })
        behavior = daemon.behavior()
        mode = behavior.get("application", "normal")
        if mode == "hang":
            time.sleep(3600)
            return
        key = daemon.values.get("SLSKD_API_KEY")
        open_access = daemon.values.get("SLSKD_NO_AUTH") == "true"
        if mode == "unauthorized" or (not open_access and (
                key is None or self.headers.get("X-API-Key") != key)):
            return self.answer(401, None)
        if method in ("POST", "PUT") and body and not (
                self.headers.get("Content-Type") or "").startswith("application/json"):
            return self.answer(415, None)
        for route_method, pattern, handler in ROUTES:
            match = pattern.match(parts.path)
            if route_method == method and match:
                self.request_body = body
                status, value = handler(self, match)
                padding = behavior.get("replyPadding", {}).get(PADDED_REPLIES.get(handler), 0)
                return self.answer(status, value, padding)
        return self.answer(404, None)

    def answer(self, status, value, padding=0):
        if value is None:
            payload, content_type, padding = b"", None, 0
        elif isinstance(value, bytes):
            payload, content_type, padding = value, "text/html; charset=utf-8", 0
        else:
            payload = json.dumps(value, ensure_ascii=False).encode("utf-8")
            content_type = "application/json; charset=utf-8"
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(padding + len(payload)))
        self.end_headers()
        if padding:
            return self.send_padded(payload, padding)
        self.wfile.write(payload)

    def send_padded(self, payload, padding):
        """The blanks and then the payload, never held whole."""
        sent = 0
        try:
            while sent < padding:
                chunk = PADDING_CHUNK[: min(len(PADDING_CHUNK), padding - sent)]
                self.wfile.write(chunk)
                sent += len(chunk)
            self.wfile.write(payload)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
            with self.server.daemon.log_lock, open(self.server.daemon.path("cut_replies.jsonl"),
                                                   "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": urlsplit(self.path).path,
                                      "length": padding + len(payload), "sent": sent}) + "\n")

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")


def exit_later(exit_after):
    time.sleep(max(0.0, exit_after - (time.monotonic() - STARTED)))
    os._exit(0)


def hold_instance_lock(app_dir):
    """The real daemon's named mutex: one instance per app folder. The lock lasts as long as
    this process, however it ends."""
    os.makedirs(app_dir, exist_ok=True)
    lock = open(os.path.join(app_dir, ".instance.lock"), "a")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        fail("An instance of slskd is already running")
    return lock


def main():
    values = parse_command_line(sys.argv[1:])
    state_dir = os.environ.get("TAVIX_SLSKD_STANDIN_DIR") or values.get("SLSKD_APP_DIR") or "."
    os.makedirs(state_dir, exist_ok=True)
    daemon = Daemon(values, state_dir)
    launch = {
        "argv": sys.argv[1:],
        "cwd": os.getcwd(),
        "pid": os.getpid(),
        "env": {name: value for name, value in os.environ.items() if name.startswith("SLSKD_")},
        "standardStreams": [os.path.realpath("/proc/self/fd/%d" % fd) for fd in (0, 1, 2)],
    }
    with open(daemon.path("launch.json") + ".tmp", "w", encoding="utf-8") as out:
        json.dump(launch, out)
    os.replace(daemon.path("launch.json") + ".tmp", daemon.path("launch.json"))
    port = check_options(values)
    instance_lock = hold_instance_lock(values.get("SLSKD_APP_DIR") or state_dir)
    address = values["SLSKD_HTTP_IP_ADDRESS"]
    ThreadingHTTPServer.address_family = (
        socket.AF_INET6 if ipaddress.ip_address(address).version == 6 else socket.AF_INET)
    ThreadingHTTPServer.daemon_threads = True
    try:
        server = ThreadingHTTPServer((address, port), Handler)
    except OSError as error:
        fail("Failed to start: %s" % error)
    server.daemon = daemon
    server.instance_lock = instance_lock
    exit_after = daemon.behavior().get("exitAfterMs")
    if exit_after is not None:
        threading.Thread(target=exit_later, args=(exit_after / 1000.0,), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
