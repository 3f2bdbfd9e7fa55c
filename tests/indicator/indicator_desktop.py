"""What the indicator's desktop tests share: the real program started in a
private desktop, its windows as X sees them, screenshots read pixel by pixel
and written as PNG files, and pointer and key actions through xdotool."""

import re
import struct
import subprocess
import zlib
from pathlib import Path

import murvela_test as mt
from harness import make_install, wait_for

IDLE_COLOR = (64, 64, 64)
ACTIVE_COLOR = (0, 0, 0)
BAR_ACTIVE_COLOR = (255, 40, 40)
BAR_IDLE_COLOR = (160, 160, 160)
BACKGROUND = (48, 112, 176)  # the root window's colour: what transparency shows
BACKGROUND_SPEC = "#3070b0"

SHUTDOWN = mt.SHUTDOWN
PULSE_START = "Starting pulse animation (2 pulses)."
PULSE_END = "Pulse animation finished."

_WINDOW_LINE = re.compile(
    r'^\s*(0x[0-9a-f]+) .*\("murvela" "Murvela"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def colours(self):
        return {self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)}

    def save_png(self, path):
        raw = b"".join(b"\x00" + self.rgb[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        Path(path).parent.mkdir(parents=True, exist_ok=True)
        Path(path).write_bytes(
            b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        return Path(path)


def screenshot(desk):
    """The whole screen as the compositor shows it."""
    path = desk.tmp / "screen.ppm"
    desk.run(["import", "-window", "root", "-depth", "8", str(path)], check=True)
    data = path.read_bytes()
    # P6 header: magic, width, height, maximum value, each followed by white space.
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height, maxval = (int(v) for v in fields.groups())
    assert maxval == 255, maxval
    return Image(width, height, data[fields.end():fields.end() + width * height * 3])


def artifact_dir():
    return mt.ARGS.build / "screenshots"


def xdotool(desk, *args):
    desk.run(["xdotool", *[str(a) for a in args]], check=True)


def program_windows(desk):
    """Top-level windows of class murvela: {id: (x, y, width, height, viewable)}."""
    out = desk.run(["xwininfo", "-root", "-children"], stdout=subprocess.PIPE, text=True).stdout
    found = {}
    for line in out.splitlines():
        m = _WINDOW_LINE.match(line)
        if m:
            wid = m.group(1)
            info = desk.run(["xwininfo", "-id", wid], stdout=subprocess.PIPE, text=True).stdout
            found[wid] = (int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3)),
                          "IsViewable" in info)
    return found


def tray_icon_centre(desk):
    """Where the program's icon sits inside the tray host, or None."""
    out = desk.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, text=True).stdout
    in_panel = False
    for line in out.splitlines():
        if '("panel" "trayer")' in line:
            in_panel = True
        elif in_panel:
            m = _WINDOW_LINE.match(line)
            if m:
                w, h, x, y = (int(m.group(i)) for i in (2, 3, 4, 5))
                return x + w // 2, y + h // 2, w, h
    return None


class Program:
    """The real program from a fresh install folder, its output collected."""

    def __init__(self, desk, install=None, remove_icon=False):
        self.desk = desk
        install = install or desk.tmp / "install"
        self.exe = make_install(mt.ARGS.bin, install, mt.ARGS.tiny_model)
        if remove_icon:
            (install / "assets" / "icon.svg").unlink()
        # The pointer starts in the middle of the screen, where the window
        # appears: hovering would stop the start-up pulse.
        park_pointer(desk)
        self._earlier = len(mt.log_messages(desk.log_file))
        self.proc = desk.spawn([self.exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.out = mt.OutputCollector(self.proc.stdout)
        wait_for(lambda: "Running as script." in self.messages(), what="the event loop")
        self.window = wait_for(self._indicator, what="the indicator window")

    def _indicator(self):
        for wid, geo in program_windows(self.desk).items():
            if geo[4] and geo[2] <= 70 and geo[3] <= 16:
                return wid
        return None

    def geometry(self):
        return program_windows(self.desk).get(self.window)

    def viewable(self):
        geo = self.geometry()
        return bool(geo and geo[4])

    def wait_pulses_finished(self, count=1):
        wait_for(lambda: self.messages().count(PULSE_END) >= count,
                 timeout=20, what=f"{count} finished pulse(s)")

    def messages(self):
        """The log's messages since this program was started."""
        return mt.log_messages(self.desk.log_file)[self._earlier:]

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc.stdout.close()


def move_pointer(desk, x, y):
    xdotool(desk, "mousemove", int(x), int(y))


def park_pointer(desk):
    move_pointer(desk, 3, 3)


def send_close_request(desk, window_id):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW)."""
    import ctypes
    import ctypes.util

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(desk.env["DISPLAY"].encode())
    assert dpy, "cannot open the display"
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(window_id, 16)
    ev.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, int(window_id, 16), 0, 0, ctypes.byref(ev))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)
