#!/usr/bin/env python3
"""A local stand-in for the Tavix web service, for development and tests.

It speaks the account endpoints (sign-in with PKCE, rotating refresh tokens, bootstrap,
terms, profile, logout), the library upload and the Spotify link resolution under "/api",
on loopback only. Under "/dev" it serves the sign-in page that redirects the browser to the
app's local listener, and a control interface with which tests make any endpoint answer with
a given status, body or delay and read back what the service received:

  POST /dev/rules     {"method", "path", "status", "body", "contentType", "delay",
                       "bodyDelay", "drop", "times"}: the next matching requests ("times" of
                       them, or all) get this answer; a rule with only "delay" slows the
                       normal answer down
  POST /dev/rules/clear, POST /dev/reset
  POST /dev/spotify/links {"url", "data"}: "/spotify/resolve" answers this exact link with
                       {"data": data}; other open.spotify.com links get sample tracks
  POST /dev/settings  {"available", "maintenanceMessage", "latestVersion", "minimumVersion",
                       "termsVersion", "privacyVersion", "autoApprove"}
  POST /dev/sessions  a new refresh and access token for the test user
  POST /dev/access-tokens/revoke  every access token issued so far is refused from now on, as
                       when the account's session is renewed elsewhere; refresh tokens stay
  GET  /dev/requests  what reached "/api" (method, path, query, whether it was authorized, the
                       body's keys; never a token)
  GET  /dev/state     the profile, the terms acceptance and the uploaded library

Run: python3 tools/dev-service/dev_service.py [--port 8787] [--sign-in-port 14742]
                                              [--ready-file PATH]
(--port 0 picks a free port, which the base URL in the ready file names.)
"""

import argparse
import base64
import copy
import hashlib
import html
import ipaddress
import json
import os
import re
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit

API_PREFIX = "/api"
SIGN_IN_PORT = 14742  # the app's listener, where the sign-in page sends the browser
ACCESS_TOKEN_LIFETIME_SECONDS = 3600
PKCE_TEXT = re.compile(r"^[A-Za-z0-9_-]{43}$")
PROFILE_KEYS = (
    "artistName", "city", "bio", "musicStyles", "eventTypes", "linkInstagram",
    "linkSoundcloud", "linkMixcloud", "linkYoutube", "linkWebsite",
)
LOGIN_FINISH_KEYS = (
    "appVersion", "arch", "code", "codeVerifier", "installationId", "platform", "state",
)
SUPPORTED_BUILDS = {("linux", "x64"): "tar.gz", ("windows", "x64"): "msi"}


def default_user():
    return {
        "id": "dev-user-1",
        "spotifyId": "spotify-dev-1",
        "email": "dj.teste@example.com",
        "displayName": "DJ Teste",
        "avatarUrl": None,
        "country": "BR",
        "roles": ["user"],
        "locale": "pt-BR",
        "lastLoginAt": None,
        "artistName": None,
        "city": None,
        "bio": None,
        "musicStyles": [],
        "eventTypes": [],
        "linkInstagram": None,
        "linkSoundcloud": None,
        "linkMixcloud": None,
        "linkYoutube": None,
        "linkWebsite": None,
    }


SPOTIFY_LINK = re.compile(r"open\.spotify\.com/(?:intl-[a-z-]+/)?(track|album|playlist)/([A-Za-z0-9]+)")
SAMPLE_SPOTIFY_SONGS = (
    ("Aquarela do Brasil", ["Ary Barroso"]),
    ("Garota de Ipanema", ["Tom Jobim", "Vinicius de Moraes"]),
    ("Mas Que Nada", ["Jorge Ben Jor"]),
    ("Águas de Março", ["Elis Regina", "Tom Jobim"]),
    ("Sossego", ["Tim Maia"]),
)


def sample_spotify_tracks(kind, spotify_id):
    """The tracks a link resolves to: one for a track, three for an album, five for a playlist.
    Optional keys come in every form the service uses: a value, null, or left out."""
    count = {"track": 1, "album": 3, "playlist": 5}[kind]
    tracks = []
    for number in range(1, count + 1):
        title, artists = SAMPLE_SPOTIFY_SONGS[number - 1]
        track = {
            "id": "%s-%d" % (spotify_id, number),
            "title": title,
            "artists": artists,
            "album": "Álbum de Teste" if kind != "playlist" else "Coletânea %d" % number,
            "durationMs": 180000 + number * 1500,
            "trackNumber": number,
            "year": 1960 + number,
            "isrc": "BRTST24%05d" % number if number % 2 else None,
            "coverUrl": None,
        }
        if number == 3:
            del track["coverUrl"], track["year"]
        tracks.append(track)
    return tracks


def default_settings():
    return {
        "available": True,
        "maintenanceMessage": None,
        "latestVersion": "0.1.1",
        "minimumVersion": "0.1.0",
        "termsVersion": "2025-01",
        "privacyVersion": "2025-01",
        # True: the sign-in page approves at once (for a scripted browser).
        "autoApprove": False,
    }


def version_key(text):
    parts = []
    for piece in text.split("-")[0].split("."):
        parts.append(int(piece) if piece.isdigit() else 0)
    return tuple(parts)


def pkce_challenge(verifier):
    digest = hashlib.sha256(verifier.encode("ascii", "replace")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class ServiceState:
    """Everything the service keeps, in memory; one lock guards all of it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.settings = default_settings()
        self.user = default_user()
        self.sign_ins = {}  # sign-in id -> {"challenge", "state", "code"}
        self.codes = {}  # code -> sign-in id
        self.refresh_tokens = set()
        self.access_tokens = {}  # token -> expiry (monotonic seconds)
        self.terms_accepted = None
        self.library = None
        self.requests = []
        self.rules = []
        self.spotify_links = {}  # exact link text -> the `data` that resolves it

    def issue_tokens(self):
        refresh = "rt-" + secrets.token_urlsafe(24)
        access = "at-" + secrets.token_urlsafe(24)
        self.refresh_tokens.add(refresh)
        self.access_tokens[access] = time.monotonic() + ACCESS_TOKEN_LIFETIME_SECONDS
        return {"user": copy.deepcopy(self.user), "accessToken": access, "refreshToken": refresh}

    def is_valid_access_token(self, token):
        expiry = self.access_tokens.get(token)
        return expiry is not None and time.monotonic() < expiry

    def take_rule(self, method, path):
        for rule in self.rules:
            if rule.get("method", method) != method or rule.get("path") != path:
                continue
            times = rule.get("times")
            if times is not None:
                if times <= 0:
                    continue
                rule["times"] = times - 1
            return dict(rule)
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TavixDevService/1"

    # Routing

    def do_GET(self):
        self.handle_method("GET")

    def do_POST(self):
        self.handle_method("POST")

    def do_PUT(self):
        self.handle_method("PUT")

    def do_PATCH(self):
        self.handle_method("PATCH")

    def handle_method(self, method):
        parts = urlsplit(self.path)
        path = parts.path
        query = {key: values[-1] for key, values in parse_qs(parts.query, keep_blank_values=True).items()}
        body = self.read_body()
        state = self.server.state
        if path.startswith(API_PREFIX + "/"):
            with state.lock:
                state.requests.append(self.describe_request(method, path, query, body))
                rule = state.take_rule(method, path)
            if rule is not None and any(key in rule for key in ("status", "body", "drop")):
                self.answer_by_rule(rule)
                return
            if rule is not None:  # a delay alone: answered as usual, only later
                time.sleep(float(rule.get("delay", 0)))
        route = ROUTES.get((method, path))
        if route is None:
            self.send_json(404, {"error": "Endpoint desconhecido: %s %s" % (method, path)})
            return
        route(self, query, body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def describe_request(self, method, path, query, body):
        # Keys only: no token or code is kept in the log.
        body_keys = None
        try:
            parsed = json.loads(body) if body else None
            if isinstance(parsed, dict):
                body_keys = list(parsed.keys())
        except ValueError:
            pass
        return {
            "method": method,
            "path": path,
            "query": query,
            "authorized": self.headers.get("Authorization") is not None,
            "contentType": self.headers.get("Content-Type"),
            "bodyKeys": body_keys,
            "bodyLength": len(body),
        }

    # Answers

    def answer_by_rule(self, rule):
        time.sleep(float(rule.get("delay", 0)))
        if rule.get("drop"):
            self.close_connection = True
            return
        body = rule.get("body", "").encode("utf-8")
        self.send_response(int(rule.get("status", 200)))
        self.send_header("Content-Type", rule.get("contentType", "application/json"))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        time.sleep(float(rule.get("bodyDelay", 0)))
        try:
            self.wfile.write(body)
        except OSError:
            self.close_connection = True

    def send_bytes(self, status, body, content_type, extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def send_json(self, status, value):
        self.send_bytes(status, json.dumps(value, ensure_ascii=False).encode("utf-8"),
                        "application/json")

    def send_data(self, value):
        self.send_json(200, {"data": value})

    def send_no_content(self):
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_html(self, status, body_html):
        page = "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">" \
               "<title>Tavix (serviço local)</title></head><body>%s</body></html>" % body_html
        self.send_bytes(status, page.encode("utf-8"), "text/html; charset=utf-8")

    def redirect(self, location):
        self.send_bytes(302, b"", "text/plain", [("Location", location)])

    def own_origin(self):
        host, port = self.server.server_address[:2]
        return "http://%s:%d" % (host, port)

    def json_body(self, body):
        try:
            value = json.loads(body)
        except ValueError:
            return None
        return value if isinstance(value, dict) else None

    def bearer_user(self):
        """True when the request carries a valid access token; answers 401 otherwise."""
        header = self.headers.get("Authorization") or ""
        token = header[len("Bearer "):] if header.startswith("Bearer ") else None
        state = self.server.state
        with state.lock:
            valid = token is not None and state.is_valid_access_token(token)
        if not valid:
            self.send_json(401, {"error": "Sessão inválida ou expirada."})
        return valid

    # Sign-in

    def start_sign_in(self, query, _body):
        challenge = query.get("codeChallenge", "")
        if not PKCE_TEXT.match(challenge):
            self.send_json(400, {"error": "codeChallenge inválido."})
            return
        state = self.server.state
        sign_in_id = secrets.token_urlsafe(12)
        with state.lock:
            state.sign_ins[sign_in_id] = {
                "challenge": challenge, "state": secrets.token_urlsafe(16), "code": None}
            sign_in_state = state.sign_ins[sign_in_id]["state"]
        url = "%s/dev/sign-in?%s" % (self.own_origin(), urlencode({"session": sign_in_id}))
        self.send_data({"url": url, "state": sign_in_state})

    def sign_in_page(self, query, _body):
        state = self.server.state
        sign_in_id = query.get("session", "")
        with state.lock:
            known = sign_in_id in state.sign_ins
            auto_approve = state.settings["autoApprove"]
            name = state.user["displayName"]
        if not known:
            self.send_html(404, "<p>Login desconhecido ou já usado.</p>")
            return
        if auto_approve:
            self.redirect("/dev/authorize?" + urlencode({"session": sign_in_id, "decision": "allow"}))
            return
        allow = "/dev/authorize?" + urlencode({"session": sign_in_id, "decision": "allow"})
        deny = "/dev/authorize?" + urlencode({"session": sign_in_id, "decision": "deny"})
        self.send_html(200, (
            "<h1>Entrar no Tavix com o Spotify</h1>"
            "<p>Serviço local de desenvolvimento: nenhuma conta real é usada.</p>"
            "<p><a href=\"%s\">Entrar como %s</a></p><p><a href=\"%s\">Cancelar</a></p>")
            % (html.escape(allow), html.escape(name), html.escape(deny)))

    def authorize(self, query, _body):
        state = self.server.state
        sign_in_id = query.get("session", "")
        with state.lock:
            sign_in = state.sign_ins.get(sign_in_id)
            if sign_in is None:
                target = None
            elif query.get("decision") == "deny":
                target = {"error": "access_denied", "state": sign_in["state"]}
            else:
                code = "code-" + secrets.token_urlsafe(16)
                sign_in["code"] = code
                state.codes[code] = sign_in_id
                target = {"code": code, "state": sign_in["state"]}
        if target is None:
            self.send_html(404, "<p>Login desconhecido ou já usado.</p>")
            return
        listener = "http://127.0.0.1:%d/callback" % self.server.sign_in_port
        self.redirect(listener + "?" + urlencode(target))

    def finish_sign_in(self, _query, body):
        request = self.json_body(body)
        if request is None or any(not isinstance(request.get(key), str) for key in LOGIN_FINISH_KEYS):
            self.send_json(400, {"error": "Corpo do login incompleto."})
            return
        state = self.server.state
        with state.lock:
            sign_in_id = state.codes.pop(request["code"], None)
            sign_in = state.sign_ins.pop(sign_in_id, None) if sign_in_id else None
            if sign_in is None:
                failure = "Código de login desconhecido ou já usado."
            elif sign_in["state"] != request["state"]:
                failure = "state não confere."
            elif pkce_challenge(request["codeVerifier"]) != sign_in["challenge"]:
                failure = "codeVerifier não confere com o codeChallenge."
            else:
                failure = None
                state.user["lastLoginAt"] = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
                tokens = state.issue_tokens()
        if failure is not None:
            self.send_json(400, {"error": failure})
            return
        self.send_data(tokens)

    def refresh(self, _query, body):
        request = self.json_body(body) or {}
        token = request.get("refreshToken")
        state = self.server.state
        with state.lock:
            # Rotation: each refresh token works once.
            known = isinstance(token, str) and token in state.refresh_tokens
            if known:
                state.refresh_tokens.discard(token)
                tokens = state.issue_tokens()
        if not known:
            self.send_json(401, {"error": "Refresh token inválido."})
            return
        self.send_data(tokens)

    def logout(self, _query, body):
        request = self.json_body(body) or {}
        state = self.server.state
        with state.lock:
            state.refresh_tokens.discard(request.get("refreshToken"))
        self.send_no_content()

    # Start-up, terms, profile

    def bootstrap(self, query, _body):
        state = self.server.state
        header = self.headers.get("Authorization")
        if header is not None and not self.bearer_user():
            return  # a token it no longer takes is refused, not taken as signed out
        with state.lock:
            settings = dict(state.settings)
            signed_in = header is not None
            user = copy.deepcopy(state.user) if signed_in else None
            accepted = state.terms_accepted
        origin = self.own_origin()
        self.send_data({
            "service": {"available": settings["available"],
                        "maintenanceMessage": settings["maintenanceMessage"]},
            "user": user,
            "config": {
                "loginEnabled": True, "downloadsEnabled": True, "soulseekEnabled": True,
                "youtubeEnabled": True, "telemetryEnabled": False,
                "termsVersion": settings["termsVersion"],
                "privacyVersion": settings["privacyVersion"],
                "experimentalFeatures": [],
                "supportUrl": origin + "/dev/support",
                "termsUrl": origin + "/dev/terms",
                "privacyUrl": origin + "/dev/privacy",
            },
            "versionCheck": self.version_check(query, settings, origin),
            "termsAcceptanceRequired": signed_in and accepted != settings["termsVersion"],
        })

    def version_check(self, query, settings, origin):
        # Only a build for the asking system is ever offered.
        extension = SUPPORTED_BUILDS.get((query.get("platform"), query.get("arch")))
        current = query.get("version")
        if extension is None or not current:
            return None
        latest = settings["latestVersion"]
        update = version_key(current) < version_key(latest)
        file_name = "tavix-%s-%s-%s.%s" % (latest, query["platform"], query["arch"], extension)
        return {
            "updateAvailable": update,
            "mandatory": version_key(current) < version_key(settings["minimumVersion"]),
            "currentVersion": current,
            "latestVersion": latest,
            "minimumVersion": settings["minimumVersion"],
            "downloadUrl": origin + "/dev/downloads/" + file_name if update else None,
            "fileName": file_name if update else None,
            "fileSize": None,
            "checksum": None,
            "releaseNotes": "Versão de desenvolvimento." if update else None,
            "publishedAt": None,
        }

    def accept_terms(self, _query, _body):
        if not self.bearer_user():
            return
        state = self.server.state
        with state.lock:
            state.terms_accepted = state.settings["termsVersion"]
        self.send_no_content()

    def update_profile(self, _query, body):
        if not self.bearer_user():
            return
        request = self.json_body(body)
        if request is None:
            self.send_json(400, {"error": "Corpo do perfil inválido."})
            return
        state = self.server.state
        with state.lock:
            for key in PROFILE_KEYS:
                if key in request:
                    state.user[key] = request[key]
            user = copy.deepcopy(state.user)
        self.send_data(user)

    # Library and Spotify

    def upload_library(self, _query, body):
        if not self.bearer_user():
            return
        request = self.json_body(body)
        tracks = request.get("tracks") if request else None
        if not isinstance(tracks, list):
            self.send_json(400, {"error": "Campo tracks ausente."})
            return
        state = self.server.state
        with state.lock:
            state.library = tracks
        self.send_no_content()

    def resolve_spotify(self, query, _body):
        if not self.bearer_user():
            return
        link = query.get("url", "")
        state = self.server.state
        with state.lock:
            stored = copy.deepcopy(state.spotify_links.get(link))
        if stored is not None:
            self.send_data(stored)
            return
        match = SPOTIFY_LINK.search(link)
        if match is None:
            self.send_json(400, {"error": "Link do Spotify não reconhecido."})
            return
        kind, spotify_id = match.group(1), match.group(2)
        if spotify_id.startswith("missing"):
            self.send_json(404, {"error": "Não encontramos esse conteúdo no Spotify."})
            return
        self.send_data({"kind": kind, "tracks": sample_spotify_tracks(kind, spotify_id)})

    # Control interface for tests

    def control_reset(self, _query, _body):
        state = self.server.state
        with state.lock:
            state.reset()
        self.send_no_content()

    def control_add_rule(self, _query, body):
        rule = self.json_body(body)
        if rule is None or not isinstance(rule.get("path"), str):
            self.send_json(400, {"error": "A regra precisa de path."})
            return
        state = self.server.state
        with state.lock:
            state.rules.append(rule)
        self.send_no_content()

    def control_clear_rules(self, _query, _body):
        state = self.server.state
        with state.lock:
            state.rules = []
        self.send_no_content()

    def control_spotify_link(self, _query, body):
        entry = self.json_body(body)
        if entry is None or not isinstance(entry.get("url"), str) or "data" not in entry:
            self.send_json(400, {"error": "A resposta precisa de url e data."})
            return
        state = self.server.state
        with state.lock:
            state.spotify_links[entry["url"]] = entry["data"]
        self.send_no_content()

    def control_settings(self, _query, body):
        changes = self.json_body(body) or {}
        state = self.server.state
        with state.lock:
            for key, value in changes.items():
                if key in state.settings:
                    state.settings[key] = value
        self.send_no_content()

    def control_new_session(self, _query, _body):
        state = self.server.state
        with state.lock:
            tokens = state.issue_tokens()
        self.send_json(200, {"accessToken": tokens["accessToken"],
                             "refreshToken": tokens["refreshToken"]})

    def control_revoke_access_tokens(self, _query, _body):
        state = self.server.state
        with state.lock:
            state.access_tokens = {}
        self.send_no_content()

    def control_requests(self, _query, _body):
        state = self.server.state
        with state.lock:
            requests = list(state.requests)
        self.send_json(200, {"requests": requests})

    def control_state(self, _query, _body):
        state = self.server.state
        with state.lock:
            snapshot = {
                "user": copy.deepcopy(state.user),
                "termsAccepted": state.terms_accepted,
                "library": copy.deepcopy(state.library),
                "refreshTokens": len(state.refresh_tokens),
            }
        self.send_json(200, snapshot)

    def static_page(self, _query, _body):
        names = {"/dev/terms": "Termos de uso", "/dev/privacy": "Política de privacidade",
                 "/dev/support": "Suporte"}
        self.send_html(200, "<h1>%s</h1><p>Página do serviço local de desenvolvimento.</p>"
                       % names.get(urlsplit(self.path).path, "Tavix"))

    def log_message(self, format, *args):
        if not self.server.quiet:
            sys.stderr.write("dev-service: %s\n" % (format % args))


ROUTES = {
    ("GET", "/api/auth/spotify/url"): Handler.start_sign_in,
    ("POST", "/api/auth/spotify/callback"): Handler.finish_sign_in,
    ("POST", "/api/auth/refresh"): Handler.refresh,
    ("POST", "/api/auth/logout"): Handler.logout,
    ("GET", "/api/app-config/bootstrap"): Handler.bootstrap,
    ("POST", "/api/app-config/accept-terms"): Handler.accept_terms,
    ("PATCH", "/api/users/me"): Handler.update_profile,
    ("PUT", "/api/library/tracks"): Handler.upload_library,
    ("GET", "/api/spotify/resolve"): Handler.resolve_spotify,
    ("GET", "/dev/sign-in"): Handler.sign_in_page,
    ("GET", "/dev/authorize"): Handler.authorize,
    ("GET", "/dev/terms"): Handler.static_page,
    ("GET", "/dev/privacy"): Handler.static_page,
    ("GET", "/dev/support"): Handler.static_page,
    ("POST", "/dev/reset"): Handler.control_reset,
    ("POST", "/dev/rules"): Handler.control_add_rule,
    ("POST", "/dev/rules/clear"): Handler.control_clear_rules,
    ("POST", "/dev/settings"): Handler.control_settings,
    ("POST", "/dev/spotify/links"): Handler.control_spotify_link,
    ("POST", "/dev/sessions"): Handler.control_new_session,
    ("POST", "/dev/access-tokens/revoke"): Handler.control_revoke_access_tokens,
    ("GET", "/dev/requests"): Handler.control_requests,
    ("GET", "/dev/state"): Handler.control_state,
}


class DevService(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, sign_in_port, quiet):
        super().__init__(address, Handler)
        self.state = ServiceState()
        self.sign_in_port = sign_in_port
        self.quiet = quiet


def loopback_host(text):
    try:
        address = ipaddress.ip_address("127.0.0.1" if text == "localhost" else text)
    except ValueError:
        address = None
    if address is None or address.version != 4 or not address.is_loopback:
        raise argparse.ArgumentTypeError("the development service listens on IPv4 loopback only")
    return text


def watch_parent(parent):
    """Ends the process once `parent` is gone, so a crashed test leaves no service behind."""
    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", type=loopback_host, default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8787, help="0 picks a free port")
    parser.add_argument("--sign-in-port", type=int, default=SIGN_IN_PORT,
                        help="the port of the app's sign-in listener")
    parser.add_argument("--ready-file", help="written with the base URL once listening")
    parser.add_argument("--quiet", action="store_true", help="no request log on stderr")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="stop when the process that started it ends (for tests)")
    args = parser.parse_args()
    if args.exit_with_parent:
        watch_parent(os.getppid())

    service = DevService((args.host, args.port), args.sign_in_port, args.quiet)
    base_url = "http://%s:%d%s" % (args.host, service.server_address[1], API_PREFIX)
    if args.ready_file:
        temporary = args.ready_file + ".tmp"
        with open(temporary, "w", encoding="utf-8") as ready:
            ready.write(base_url)
        os.replace(temporary, args.ready_file)
    print("Tavix dev service at %s" % base_url, flush=True)
    try:
        service.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        service.server_close()


if __name__ == "__main__":
    main()
