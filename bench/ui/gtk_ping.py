"""The window's GTK thread, watched from outside: a _NET_WM_PING heartbeat over X.

GDK answers a window manager's ping from its main loop, so the time a ping waits for its
answer is how long the GTK thread was busy. `Heartbeat(window)` pings every few milliseconds
on its own X connection and keeps the longest wait since the last `take()`.
"""
import ctypes
import ctypes.util
import select
import subprocess
import threading
import time

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY = 1 << 19


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


def tavix_windows():
    """Ids of the top-level windows titled "Tavix"."""
    found = subprocess.run(["xdotool", "search", "--name", "^Tavix$"], capture_output=True,
                           text=True, timeout=10)
    return [int(line) for line in found.stdout.split()]


class Heartbeat:
    INTERVAL_S = 0.005
    GIVE_UP_S = 30.0

    def __init__(self, windows):
        self._xlib = _xlib()
        self._display = self._xlib.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("no X display")
        self._root = self._xlib.XDefaultRootWindow(self._display)
        self._protocols = self._xlib.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        self._ping = self._xlib.XInternAtom(self._display, b"_NET_WM_PING", 0)
        self._xlib.XSelectInput(self._display, self._root, SUBSTRUCTURE_NOTIFY)
        self._windows = windows
        self._lock = threading.Lock()  # guards _longest and _answered
        self._longest = 0.0
        self._answered = 0
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def take(self):
        """The longest wait (s) and the answers counted since the last call; resets both."""
        with self._lock:
            figures = (self._longest, self._answered)
            self._longest, self._answered = 0.0, 0
        return figures

    def stop(self):
        self._stopping.set()
        self._thread.join(timeout=self.GIVE_UP_S + 5)
        self._xlib.XCloseDisplay(self._display)

    def _send(self, stamp):
        for window in self._windows:
            event = XEvent()
            event.xclient.type = CLIENT_MESSAGE
            event.xclient.window = window
            event.xclient.message_type = self._protocols
            event.xclient.format = 32
            event.xclient.data[0] = self._ping
            event.xclient.data[1] = stamp
            event.xclient.data[2] = window
            self._xlib.XSendEvent(self._display, window, 0, 0, ctypes.byref(event))
        self._xlib.XFlush(self._display)

    def _answer_to(self, stamp, deadline):
        fd = self._xlib.XConnectionNumber(self._display)
        event = XEvent()
        while True:
            while self._xlib.XPending(self._display) > 0:
                self._xlib.XNextEvent(self._display, ctypes.byref(event))
                message = event.xclient
                if (event.type == CLIENT_MESSAGE and message.message_type == self._protocols
                        and message.data[0] == self._ping and message.data[1] == stamp):
                    return True
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return False
            select.select([fd], [], [], min(remaining, 0.05))

    def _run(self):
        stamp = 1
        while not self._stopping.is_set():
            sent = time.monotonic()
            self._send(stamp)
            if not self._answer_to(stamp, sent + self.GIVE_UP_S):
                return
            waited = time.monotonic() - sent
            with self._lock:
                self._longest = max(self._longest, waited)
                self._answered += 1
            stamp += 1
            time.sleep(self.INTERVAL_S)
