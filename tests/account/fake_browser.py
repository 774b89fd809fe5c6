#!/usr/bin/env python3
"""Stands in for the user's browser in the sign-in tests.

Opened with the service's sign-in page URL, it follows the service's redirects to the app's
listener (at the address the service's last redirect names) and sends the listener the request
that FAKE_BROWSER_MODE asks for, appending each answer of the listener to the file
FAKE_BROWSER_LOG:
  allow                 follows the sign-in page (the service approves at once)
  deny                  takes the page's "Cancelar" link
  wrong-state-first     first the right code with another state, then the real redirect
  deny-wrong-state-first  first an error with another state, then the real redirect
  split                 the real redirect's request line in two writes
  silent-first          first a connection that sends nothing, then the real redirect
"""

import http.client
import os
import socket
import sys
import time
from urllib.parse import parse_qsl, urlencode, urlsplit


def location_of(url):
    parts = urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    connection.request("GET", parts.path + ("?" + parts.query if parts.query else ""))
    response = connection.getresponse()
    response.read()
    connection.close()
    return response.getheader("Location")


def redirect_target(sign_in_url, decision):
    """The listener's address, and the path and query with which the service sends the browser
    there."""
    parts = urlsplit(sign_in_url)
    origin = "%s://%s" % (parts.scheme, parts.netloc)
    if decision == "deny":
        url = origin + "/dev/authorize?" + parts.query + "&decision=deny"
    else:
        url = sign_in_url
    while True:
        location = location_of(url)
        target = urlsplit(location)
        if target.path == "/callback":
            return (target.hostname, target.port), target.path + "?" + target.query
        url = location if location.startswith("http") else origin + location


def with_state(redirect, state):
    listener, target = redirect
    path, query = target.split("?", 1)
    pairs = [(k, state if k == "state" else v) for k, v in parse_qsl(query)]
    return listener, path + "?" + urlencode(pairs)


def ask_listener(redirect, split=False):
    listener, target = redirect
    request = ("GET %s HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (target, *listener)).encode()
    with socket.create_connection(listener, timeout=10) as connection:
        if split:
            connection.sendall(request[:9])
            time.sleep(0.3)
            connection.sendall(request[9:])
        else:
            connection.sendall(request)
        answer = b""
        while True:
            chunk = connection.recv(4096)
            if not chunk:
                break
            answer += chunk
    with open(os.environ["FAKE_BROWSER_LOG"], "a", encoding="utf-8") as log:
        log.write(answer.decode("utf-8", "replace") + "\n---\n")


def main():
    url = sys.argv[1]
    mode = os.environ.get("FAKE_BROWSER_MODE", "allow")
    if mode == "deny":
        ask_listener(redirect_target(url, "deny"))
        return
    if mode == "deny-wrong-state-first":
        ask_listener(with_state(redirect_target(url, "deny"), "wrong"))
    redirect = redirect_target(url, "allow")
    if mode == "wrong-state-first":
        ask_listener(with_state(redirect, "wrong"))
    silent = socket.create_connection(redirect[0]) if mode == "silent-first" else None
    ask_listener(redirect, split=(mode == "split"))
    if silent is not None:
        silent.close()


if __name__ == "__main__":
    main()
