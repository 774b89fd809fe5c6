"""A minimal W3C WebDriver client over HTTP, for WebKitWebDriver."""

import base64
import json
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# How long one command may take; a benchmark's long steps raise it.
REQUEST_TIMEOUT_S = 60


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, driver_url, session_id):
        self.driver_url = driver_url
        self.id = session_id

    def _call(self, method, path, body=None):
        url = f"{self.driver_url}/session/{self.id}{path}"
        return _request(method, url, body)

    def title(self):
        return self._call("GET", "/title")

    def url(self):
        return self._call("GET", "/url")

    def window_rect(self):
        return self._call("GET", "/window/rect")

    def execute(self, script, *args):
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)})

    def set_script_timeout(self, milliseconds):
        return self._call("POST", "/timeouts", {"script": milliseconds})

    def find_css(self, selector):
        found = self._call("POST", "/element", {"using": "css selector", "value": selector})
        return next(iter(found.values()))

    def click(self, element_id):
        return self._call("POST", f"/element/{element_id}/click", {})

    def element(self, script, *args):
        """The element that `script` returns (None when it returns none), for click and the like."""
        found = self.execute(script, *args)
        return next(iter(found.values())) if isinstance(found, dict) else None

    def send_keys(self, element_id, text):
        return self._call("POST", f"/element/{element_id}/value", {"text": text})

    def rect(self, element_id):
        return self._call("GET", f"/element/{element_id}/rect")

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(base64.b64decode(self._call("GET", "/screenshot")))

    def close_window(self):
        try:
            return self._call("DELETE", "/window")
        except (WebDriverError, urllib.error.URLError, ConnectionError):
            return None

    def delete(self):
        try:
            _request("DELETE", f"{self.driver_url}/session/{self.id}")
        except (WebDriverError, urllib.error.URLError, ConnectionError):
            pass


def _request(method, url, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=REQUEST_TIMEOUT_S) as response:
            payload = json.loads(response.read() or b"{}")
    except urllib.error.HTTPError as error:
        payload = json.loads(error.read() or b"{}")
        raise WebDriverError(payload.get("value", payload)) from None
    return payload.get("value")


class Driver:
    """Starts WebKitWebDriver and opens one session on `binary` with `args`."""

    def __init__(self, binary, args, driver="WebKitWebDriver"):
        self.port = free_port()
        self.process = subprocess.Popen([driver, f"--port={self.port}"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f"http://127.0.0.1:{self.port}"
        deadline = time.time() + 20
        while True:
            try:
                _request("GET", f"{self.url}/status")
                break
            except (urllib.error.URLError, ConnectionError):
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        created = _request("POST", f"{self.url}/session", capabilities)
        self.session = Session(self.url, created["sessionId"])

    def stop(self):
        self.session.delete()
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
