#!/usr/bin/env python3
"""A private desktop for running Windows programs whole under Wine.

WineDesktop extends the Linux test desktop (tests/desktop/harness.py: Xvfb on
a free display, private HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR, a
tray host and a compositor on request) with:

- a Wine prefix of its own, copied (cp -a) from a template prefix that is made
  once (wineboot -i, Windows 10, the audio driver pinned to PulseAudio) and
  kept in template_dir, by default build/wine-template in the source tree or
  $MURVELA_WINE_TEMPLATE. A marker written last records Wine's version; a
  template without it, or made by another Wine, is made again under a file
  lock, so concurrent tests build it once;
- Wine's X11 driver on the private display (DISPLAY is set, no null driver);
- the prefix's Wine server started and primed (wineserver -p, wine cmd /c
  exit) before any test program, and ended with wineserver -k at close. Every
  other process the desktop starts is ended by its PID. Debian's Wine keeps
  the server's socket under $TMPDIR (the prefix's "wineserver" file names the
  folder): a wine command run with another TMPDIR starts a second server on
  the same prefix, so run every one with the desktop's env (spawn_wine, wine,
  run);
- a paced microphone through Wine's own PulseAudio driver: a private
  PulseAudio on $XDG_RUNTIME_DIR/pulse/native (autospawn off, PULSE_SERVER
  unset) whose default source "mic" records what feed_mic() plays into the
  16 kHz mono null sink "micfeed", in real time and bit-exact. With mic=False
  no PulseAudio runs, and Windows programs see no audio device at all.

Output of Windows programs: wine passes the Unix stdin, stdout and stderr on
as the process's standard handles, also for a GUI-subsystem (-mwindows)
executable, which has no console (GetConsoleWindow() is NULL): printf and
fprintf (msvcrt) and WriteFile on GetStdHandle(...) reach the pipe or file
given to spawn_wine(), lines ending in CR LF. OutputDebugString reaches only
Wine's debug channel (winedebug="-all,+debugstr" shows it on stderr among
Wine's own lines). Qt sends qDebug/qWarning to OutputDebugString when there
is no console, unless QT_FORCE_STDERR_LOGGING=1; wine does not pass Unix
variables named QT_* on as they are (it passes WINEQT_* as QT_*): give them in
spawn_wine(env=...), which renames them. The exit status of proc is the
Windows exit code modulo 256.

Keys and focus: X delivers xdotool's keys to the window with the X input
focus, and WH_KEYBOARD_LL hooks of Wine programs see them only when that is a
Wine window. Windows programs that type or paste with SendInput reach Wine's
foreground window, which X focus alone does not change: activate() clicks into
a window as a user would, which makes it the foreground window, and focuses
it. start_paste_target() does so. A tray menu gets the X focus while it is
open (open_tray_menu()); after it closes the focus is on the root window and
the paste target needs activate() again. xdotool types ASCII correctly only;
put other text on the clipboard and press ctrl+v.

Command line:
    wine_desktop.py [--screen WxH] [--tray] [--compositor] [--template DIR]
                    [--mic FILE | --no-mic] -- COMMAND ARGS...
runs COMMAND (e.g. wine prog.exe) inside the desktop with WINEPREFIX, DISPLAY
and the rest set, and exits with its status; with --mic the file is played
once a program starts capturing.

As a module:
    with WineDesktop(tray=True) as d:
        proc = d.spawn_wine(exe, env={"QT_FORCE_STDERR_LOGGING": "1"})
        target = d.start_paste_target()
        d.key_down("ctrl", "space")
        d.feed_mic(write_tone(d.tmp / "tone.raw"))
        d.wait_mic_fed()
        d.key_up("ctrl", "space")
        target.wait_text("...")
"""

import argparse
import collections
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE_ROOT = HERE.parent.parent
if str(SOURCE_ROOT / "tests" / "desktop") not in sys.path:
    sys.path.insert(0, str(SOURCE_ROOT / "tests" / "desktop"))

from harness import Desktop, wait_for  # noqa: E402
from murvela_test import write_tone  # noqa: E402,F401  (the microphone's test tone)

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
# Changing how the template is made makes every cached template stale.
TEMPLATE_RECIPE = "win10, audio=pulse, user folders inside the prefix"
TEMPLATE_MARKER = "murvela-template-ready"

MIC_RATE = 16000
# The microphone: what is played into "micfeed" comes out of "mic". The silent
# loopback keeps micfeed rendering in small steps: an idle null sink renders
# in 2 s blocks and the first captured data would arrive late by a random
# amount.
PULSE_SCRIPT = """\
load-module module-native-protocol-unix socket={socket} auth-anonymous=1
load-module module-null-sink sink_name=spk
load-module module-null-sink sink_name=micfeed format=s16le rate={rate} channels=1
load-module module-remap-source source_name=mic master=micfeed.monitor
load-module module-null-source source_name=micclock format=s16le rate={rate} channels=1
load-module module-loopback source=micclock sink=micfeed latency_msec=10
set-default-sink spk
set-default-source mic
"""

PASTE_TARGET_TITLE = "Murvela paste target"
# Where QSettings' native format keeps the program's settings on Windows.
SETTINGS_KEY = r"HKCU\Software\MyCompany\Murvela"
# Wine's system tray lives in explorer.exe: its icon windows are docked in the
# tray host's panel under this WM_CLASS.
TRAY_ICON_CLASS = '("explorer.exe" "explorer.exe")'
# Unix variables of these names do not reach Windows programs as they are;
# wine passes WINE<name> on as <name> (WINEPATH is put before the PATH).
# TEMP and TMP come from the prefix's registry whatever the Unix side says.
_WINE_RENAMED = ("PATH", "PWD", "HOME")
_WINE_RENAMED_PREFIXES = ("QT_", "VK_")
MINGW_CC = "x86_64-w64-mingw32-gcc-posix"


def _quiet(cmd, env, timeout=120, check=True):
    """Runs a Wine tool with stdin from /dev/null and its output discarded:
    Wine's service processes would otherwise hold a caller's pipes open."""
    r = subprocess.run([str(c) for c in cmd], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout,
                       start_new_session=True)
    if check and r.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, cmd))} exited with {r.returncode}")
    return r.returncode


def wine_version():
    return subprocess.run(["wine", "--version"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True,
                          env=dict(os.environ, **WINE_ENV)).stdout.strip()


def default_template_dir():
    return Path(os.environ.get("MURVELA_WINE_TEMPLATE", SOURCE_ROOT / "build" / "wine-template"))


def ensure_template(template_dir=None):
    """The template prefix, made first if it is missing, incomplete or made
    by another Wine. Returns (path, seconds spent making it)."""
    template = Path(template_dir or default_template_dir()).resolve()
    stamp = f"{TEMPLATE_RECIPE}\n{wine_version()}\n"
    marker = template / TEMPLATE_MARKER

    def ready():
        return marker.is_file() and marker.read_text() == stamp

    if ready():
        return template, 0.0
    template.parent.mkdir(parents=True, exist_ok=True)
    with open(f"{template}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if ready():
            return template, 0.0
        started = time.monotonic()
        staging = template.with_name(template.name + ".building")
        shutil.rmtree(staging, ignore_errors=True)
        _make_prefix(staging)
        (staging / TEMPLATE_MARKER).write_text(stamp)
        shutil.rmtree(template, ignore_errors=True)
        staging.rename(template)
        return template, time.monotonic() - started


def _make_prefix(prefix):
    with tempfile.TemporaryDirectory(prefix="murvela-wine-template-") as scratch:
        home = Path(scratch) / "home"
        home.mkdir()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(WINE_ENV, WINEPREFIX=str(prefix), WINEARCH="win64", HOME=str(home),
                   TMPDIR=scratch)
        try:
            _quiet(["wineboot", "-i"], env)
            _quiet(["winecfg", "-v", "win10"], env)
            _quiet(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Audio",
                    "/d", "pulse", "/f"], env)
        finally:
            # The registry reaches the disk when the server ends.
            _quiet(["wineserver", "-k"], env, check=False)
            _quiet(["wineserver", "-w"], env, check=False)
    user_reg = (prefix / "user.reg").read_text(errors="replace")
    system_reg = (prefix / "system.reg").read_text(errors="replace")
    if ('"Audio"="pulse"' not in user_reg
            or '"CurrentMajorVersionNumber"=dword:0000000a' not in system_reg):
        raise RuntimeError(f"the template prefix {prefix} lacks its settings")
    # Wine links the profile's Desktop, Documents... to $HOME; every copy gets
    # folders of its own instead.
    for users in (prefix / "drive_c" / "users").iterdir():
        for entry in users.iterdir():
            if entry.is_symlink():
                entry.unlink()
                entry.mkdir()
    # Names the server's socket folder under the maker's TMPDIR.
    (prefix / "wineserver").unlink(missing_ok=True)


# The small Windows programs beside this file, with the libraries each needs.
TOOLS = {"paste_target": [], "mic_record": ["-lwinmm"]}


def default_tools_dir():
    return SOURCE_ROOT / "build" / "wine-tools"


def build_tool(name, out_dir=None):
    """NAME.exe in out_dir, compiled from NAME.c beside this file when it is
    missing or older than its source."""
    src = HERE / f"{name}.c"
    exe = Path(out_dir or default_tools_dir()) / f"{name}.exe"
    if exe.exists() and exe.stat().st_mtime >= src.stat().st_mtime:
        return exe
    exe.parent.mkdir(parents=True, exist_ok=True)
    part = exe.with_name(f"{exe.name}.{os.getpid()}.part")
    subprocess.run([MINGW_CC, "-O2", "-Wall", "-mwindows", "-municode", "-static", "-o", part,
                    src, *TOOLS[name]], check=True, stdin=subprocess.DEVNULL)
    os.replace(part, exe)
    return exe


class PasteTarget:
    """The paste target program in a desktop: its process, its X window and
    the text its edit holds (CR LF as the edit has it)."""

    def __init__(self, desk, exe):
        self.desk = desk
        self.file = desk.tmp / f"paste-target-{len(desk.paste_targets)}.txt"
        self.proc = desk.spawn_wine(exe, [desk.wine_path(self.file)],
                                    stdout=subprocess.DEVNULL)
        wait_for(lambda: self.file.exists() or self.proc.poll() is not None,
                 timeout=30, what="the paste target's first text")
        if self.proc.poll() is not None:
            raise RuntimeError(f"the paste target exited with {self.proc.returncode}")
        self.window = desk.find_window(name=f"^{PASTE_TARGET_TITLE}$", pid=self.proc.pid)

    def text(self):
        return self.file.read_bytes().decode("utf-8")

    def close(self):
        """Asks the window to close, as a window manager would; the exit status."""
        self.desk.close_window(self.window)
        return self.desk.wait_exit(self.proc, 15)

    def wait_text(self, expected, timeout=15.0):
        """Waits until the edit holds exactly expected; returns it."""
        try:
            wait_for(lambda: self.text() == expected, timeout=timeout,
                     what=f"the text {expected!r}")
            return expected
        except TimeoutError:
            raise AssertionError(f"the paste target holds {self.text()!r}, not {expected!r}")


class WineDesktop(Desktop):
    def __init__(self, screen="1280x800", tray=False, compositor=False, mic=True,
                 template_dir=None, winedebug="-all", keep_tmp=False, tray_width=64):
        # A tray panel of a fixed width: one that grows while Wine docks its
        # icon (trayer's width "request") now and then leaves the icon
        # unpainted and deaf to clicks under load.
        super().__init__(screen=screen, tray=tray, compositor=compositor, keep_tmp=keep_tmp,
                         tray_width=tray_width)
        self.want_mic = mic
        self.template_dir = template_dir
        self.winedebug = winedebug
        self.prefix = None
        self.timings = {}
        self.paste_targets = []
        self.template_built = False
        self._wine_server = False
        self._feeder = None
        self._logs = 0
        self._temp_dir = None

    # -- set-up ---------------------------------------------------------
    def _start(self):
        began = time.monotonic()
        template, built = ensure_template(self.template_dir)
        self.template_built = built > 0
        mark = time.monotonic()
        # Time spent on the template, waiting for another run's build included.
        self.timings["template"] = mark - began
        super()._start()
        self.timings["desktop"] = time.monotonic() - mark
        self.env.update(WINE_ENV, WINEDEBUG=self.winedebug)
        if not (self.env.get("LANG") or self.env.get("LC_ALL")):
            self.env["LANG"] = "C.UTF-8"
        self._write_pulse_client_conf()
        if self.want_mic:
            mark = time.monotonic()
            self._start_pulse()
            self.timings["pulse"] = time.monotonic() - mark
        mark = time.monotonic()
        self.prefix = self.tmp / "wineprefix"
        subprocess.run(["cp", "-a", template, self.prefix], check=True)
        self.env["WINEPREFIX"] = str(self.prefix)
        self.timings["copy"] = time.monotonic() - mark
        mark = time.monotonic()
        self._wine_server = True
        _quiet(["wineserver", "-p"], self.env)
        _quiet(["wine", "cmd", "/c", "exit"], self.env)
        self.timings["wine"] = time.monotonic() - mark
        self.timings["total"] = time.monotonic() - began

    def _write_pulse_client_conf(self):
        # No client may start a PulseAudio of its own, with or without a mic.
        for base in (Path(self.env["HOME"]) / ".config", Path(self.env["XDG_CONFIG_HOME"])):
            (base / "pulse").mkdir(parents=True, exist_ok=True)
            (base / "pulse" / "client.conf").write_text("autospawn = no\n")

    def _start_pulse(self):
        sock_dir = Path(self.env["XDG_RUNTIME_DIR"]) / "pulse"
        sock_dir.mkdir(mode=0o700)
        script = self.tmp / "mic.pa"
        script.write_text(PULSE_SCRIPT.format(socket=sock_dir / "native", rate=MIC_RATE))
        log = open(self.tmp / "pulseaudio.log", "wb")
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--disable-shm=yes", "-F", script],
                   stdout=log, stderr=subprocess.STDOUT)
        log.close()
        wait_for(lambda: self.pactl("info", check=False).returncode == 0,
                 what="the private PulseAudio server")
        # Restarts micfeed's clock, so capture data flows from the first block.
        self.pactl("suspend-sink", "micfeed", "1")
        self.pactl("suspend-sink", "micfeed", "0")

    # -- Wine -------------------------------------------------------------
    def spawn_wine(self, exe, args=(), cwd=None, stdout=subprocess.PIPE, stderr=None, env=None):
        """Starts a Windows program (a Linux path to the .exe) with wine; it is
        ended by its PID at close. Arguments are passed as they are (give
        paths through wine_path). env holds variables for the Windows
        program, passed so that wine does not rename them (see windows_env).
        stdout is a pipe to read (or the caller's choice); stderr defaults to
        a file, proc.stderr_path."""
        self._logs += 1
        path = None
        if stderr is None:
            path = self.tmp / f"{Path(exe).stem}-{self._logs}.stderr"
            stderr = open(path, "wb")
        try:
            proc = self.spawn(["wine", exe, *args], cwd=cwd, stdout=stdout, stderr=stderr,
                              env=dict(self.env, **windows_env(env or {})))
        finally:
            if path is not None:
                stderr.close()
        proc.stderr_path = path
        return proc

    def wait_exit(self, proc, timeout=30.0):
        """The exit status of proc, once it has ended; raises on timeout."""
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{proc.args} still runs after {timeout} s")

    def wine(self, *args, timeout=60, **kwargs):
        """Runs a Wine command to its end (e.g. wine("reg", "add", ...))."""
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        return self.run(["wine", *args], timeout=timeout, **kwargs)

    def wine_path(self, linux_path):
        """The Windows form of a Linux path: C:\\... inside the prefix's drive
        C, Z:\\... elsewhere."""
        p = Path(os.path.abspath(linux_path))
        drive_c = self.prefix / "drive_c"
        try:
            rel = p.relative_to(drive_c)
        except ValueError:
            return "Z:" + str(p).replace("/", "\\")
        return "C:\\" + ("" if rel == Path(".") else str(rel).replace("/", "\\"))

    def linux_path(self, windows_path):
        """The Linux path of a Windows path on one of the prefix's drives."""
        drive, rest = windows_path[0].lower(), windows_path[2:].lstrip("\\")
        base = (self.prefix / "dosdevices" / f"{drive}:").resolve()
        return base.joinpath(*[part for part in rest.split("\\") if part])

    @property
    def log_file(self):
        """The program's log: murvela_log.txt in the Windows %TEMP%."""
        return self.windows_temp_dir() / "murvela_log.txt"

    def settings(self):
        """The program's stored settings, {} when it has none."""
        return self.reg_values(SETTINGS_KEY) or {}

    def windows_temp_dir(self):
        """The Linux path of the Wine user's %TEMP%."""
        if self._temp_dir is None:
            out = self.wine("cmd", "/c", "echo %TEMP%", check=True).stdout
            self._temp_dir = self.linux_path(out.decode().strip())
        return self._temp_dir

    def reg_values(self, key):
        """A registry key's values as {name: data} (strings for REG_SZ and
        REG_EXPAND_SZ, ints for REG_DWORD, bytes otherwise); None if the key
        does not exist. Read through "reg export", whose file is UTF-16."""
        out = self.tmp / "reg-export.reg"
        out.unlink(missing_ok=True)
        if self.wine("reg", "export", key, self.wine_path(out), "/y").returncode != 0:
            return None
        return parse_reg_export(out.read_bytes().decode("utf-16"))

    def reg_query(self, key, value):
        """A value's data (see reg_values), or None if it or its key is missing."""
        return (self.reg_values(key) or {}).get(value)

    def reg_set(self, key, value, data, kind="REG_SZ"):
        self.wine("reg", "add", key, "/v", value, "/t", kind, "/d", str(data), "/f", check=True)

    def reg_delete(self, key, value=None):
        """Deletes a value, or the whole key when value is None; whether it was there."""
        which = ["/v", value] if value is not None else []
        return self.wine("reg", "delete", key, *which, "/f").returncode == 0

    # -- windows and input --------------------------------------------------
    def xdotool(self, *args, check=True):
        return self.run(["xdotool", *[str(a) for a in args]], stdout=subprocess.PIPE, text=True,
                        check=check).stdout

    def find_windows(self, name=None, class_name=None, pid=None, visible=True):
        """X window ids (decimal strings) of the process (a wine Popen's pid is
        the Windows program's) and/or with a title (or else WM_CLASS) that
        matches a regex."""
        args = ["search", "--all"] + (["--onlyvisible"] if visible else [])
        if pid is not None:
            args += ["--pid", str(pid)]
        # The pattern comes last: xdotool reads what follows as a next command.
        if name is not None:
            args += ["--name", name]
        elif class_name is not None:
            args += ["--class", class_name]
        r = self.run(["xdotool", *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                     text=True)
        return r.stdout.split()

    def find_window(self, name=None, class_name=None, pid=None, timeout=20.0):
        """Waits for a visible window that matches (see find_windows); its id."""
        return wait_for(lambda: (self.find_windows(name, class_name, pid) or [None])[0],
                        timeout=timeout, what=f"a window {name or class_name or pid!r}")

    def focus(self, window):
        """Gives the window the X input focus: X key events, and so the
        hooks of Wine programs, reach it. Wine's foreground window does not
        change (see activate)."""
        self.xdotool("windowfocus", "--sync", window)

    def activate(self, window, x=-8, y=-8):
        """Clicks into the window (by default near its bottom-right corner,
        which puts an edit's caret at the end of its text), so that Wine makes
        it the foreground window, as a user would; then focuses it and parks
        the pointer in the screen's top-left corner. Programs that paste
        with SendInput reach the foreground window only."""
        wx, wy, w, h = self.windows()[hex(int(window, 0))][:4]
        self.xdotool("mousemove", wx + (x % w), wy + (y % h), "click", 1)
        self.focus(window)
        self.park_pointer()

    def park_pointer(self):
        self.xdotool("mousemove", 3, 3)

    def close_window(self, window):
        """Sends WM_DELETE_WINDOW, which Wine turns into WM_CLOSE."""
        if str(SOURCE_ROOT / "tests" / "indicator") not in sys.path:
            sys.path.insert(0, str(SOURCE_ROOT / "tests" / "indicator"))
        from indicator_desktop import send_close_request
        send_close_request(self, hex(int(window, 0)))

    def root_window(self):
        out = self.run(["xwininfo", "-root"], stdout=subprocess.PIPE, text=True).stdout
        return str(int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16))

    def focused_window(self):
        return self.xdotool("getwindowfocus").strip()

    def key(self, *keys):
        """Presses and releases each key (xdotool names, e.g. ctrl+v)."""
        self.xdotool("key", *keys)

    def key_down(self, *keys):
        for k in keys:
            self.xdotool("keydown", k)

    def key_up(self, *keys):
        """Releases the keys in reverse order."""
        for k in reversed(keys):
            self.xdotool("keyup", k)

    def type_text(self, text):
        """Types ASCII text (xdotool's remapped keys for other characters come
        out wrong under Wine: paste those through the clipboard)."""
        self.xdotool("type", "--delay", 20, text)

    def set_x_clipboard(self, text):
        """Owns the X clipboard with text (xclip stays running, by PID); Wine
        programs read it as CF_UNICODETEXT."""
        proc = self.spawn(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
        proc.stdin.write(text.encode("utf-8"))
        proc.stdin.close()
        wait_for(lambda: self.x_clipboard() == text, what="the X clipboard")
        return proc

    def x_clipboard(self):
        r = self.run(["xclip", "-selection", "clipboard", "-o"], stdout=subprocess.PIPE,
                     stderr=subprocess.DEVNULL, timeout=10)
        return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None

    def start_paste_target(self, tools_dir=None):
        """Starts the paste target, waits for its window and activates it."""
        target = PasteTarget(self, build_tool("paste_target", tools_dir))
        self.paste_targets.append(target)
        self.activate(target.window)
        return target

    def windows(self):
        """Top-level X windows: {id: (x, y, width, height, viewable, title, wm_class)}."""
        out = self.run(["xwininfo", "-root", "-children"], stdout=subprocess.PIPE,
                       text=True).stdout
        found = {}
        for line in out.splitlines():
            m = _XWININFO_LINE.match(line)
            if m:
                wid, title, cls, w, h, x, y = m.groups()
                info = self.run(["xwininfo", "-id", wid], stdout=subprocess.PIPE,
                                text=True).stdout
                found[wid] = (int(x), int(y), int(w), int(h), "IsViewable" in info,
                              title, cls)
        return found

    def tray_icons(self):
        """The icons docked in the tray host, in its order: [(x, y, w, h)]."""
        out = self.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE,
                       text=True).stdout.splitlines()
        icons, depth = [], None
        for line in out:
            indent = len(line) - len(line.lstrip())
            if '("panel" "trayer")' in line:
                depth = indent
            elif depth is not None and indent <= depth:
                break
            elif depth is not None and TRAY_ICON_CLASS in line:
                w, h, x, y = (int(v) for v in _GEOMETRY.search(line).groups())
                icons.append((x, y, w, h))
        return icons

    def click_tray_icon(self, button=1, index=0, repeat=1):
        x, y, w, h = wait_for(lambda: self.tray_icons()[index:index + 1], what="a tray icon")[0]
        self.xdotool("mousemove", x + w // 2, y + h // 2)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def open_tray_menu(self, index=0, timeout=10.0):
        """Right-clicks the tray icon, waits for a new visible top-level window
        (the menu) and gives it the X focus, so that keys (Down, Return)
        choose its entries; a Menu. Once the menu has closed the X focus is
        on the root window: activate the paste target again."""
        before = set(self.windows())
        self.click_tray_icon(3, index)

        def menu():
            return [Menu(wid, *g[:4]) for wid, g in self.windows().items()
                    if wid not in before and g[4]]

        found = wait_for(menu, timeout=timeout, what="the tray menu")[0]
        time.sleep(0.3)  # a menu takes its place and its keys shortly after it shows
        self.focus(found.window)
        return found

    def click_menu(self, menu, y_offset):
        """Clicks the menu in the middle of its width, y_offset pixels below
        its top (negative: above its bottom)."""
        self.xdotool("mousemove", menu.x + menu.width // 2,
                     menu.y + y_offset % menu.height, "click", 1)

    # -- microphone -------------------------------------------------------
    def pactl(self, *args, check=True):
        return self.run(["pactl", *args], env=dict(self.env, LC_ALL="C"),
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                        check=check, timeout=20)

    def capture_streams(self):
        """Recording streams on the microphone: [{"index": n, "corked": bool}]."""
        if not self.want_mic:
            return []
        sources = self.pactl("list", "short", "sources").stdout
        mic = [line.split("\t")[0] for line in sources.splitlines()
               if line.split("\t")[1:2] == ["mic"]]
        streams = []
        for block in self.pactl("list", "source-outputs").stdout.split("Source Output #")[1:]:
            fields = dict(re.findall(r"^\s*(Source|Corked): (\S+)", block, re.M))
            if fields.get("Source") in mic:
                streams.append({"index": int(block.split()[0]),
                                "corked": fields.get("Corked") != "no"})
        return streams

    def wait_capture(self, timeout=30.0):
        """Waits until a program records from the microphone, uncorked."""
        return wait_for(lambda: [s for s in self.capture_streams() if not s["corked"]],
                        timeout=timeout, what="a running capture stream")

    def feed_mic(self, path, wait=True, timeout=30.0):
        """Plays a raw 16 kHz mono S16_LE file into the microphone in real
        time, once a capture runs (unless wait is false); the pacat process."""
        if not self.want_mic:
            raise RuntimeError("the desktop was started without a microphone")
        if wait:
            self.wait_capture(timeout)
        self._feeder = self.spawn(["pacat", "--playback", "-d", "micfeed", "--raw",
                                   "--format=s16le", f"--rate={MIC_RATE}", "--channels=1",
                                   Path(path).resolve()],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self._feeder

    def wait_mic_fed(self, timeout=60.0):
        """Waits until the file given to feed_mic has been played."""
        status = self.wait_exit(self._feeder, timeout)
        if status != 0:
            raise RuntimeError(f"pacat exited with {status}")

    # -- tear-down --------------------------------------------------------
    def close(self):
        if self._wine_server:
            self._wine_server = False
            _quiet(["wineserver", "-k"], self.env, timeout=30, check=False)
            _quiet(["wineserver", "-w"], self.env, timeout=30, check=False)
        super().close()


Menu = collections.namedtuple("Menu", "window x y width height")

_XWININFO_LINE = re.compile(
    r'^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \("[^"]*" "([^"]*)"\)\s+'
    r'(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')
_GEOMETRY = re.compile(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)")


def windows_env(variables):
    """Unix environment entries that reach a Windows program as variables."""
    if {"TEMP", "TMP"} & set(variables):
        raise ValueError("a Windows program's TEMP and TMP come from HKCU\\Environment")
    return {("WINE" + k if k in _WINE_RENAMED or k.startswith(_WINE_RENAMED_PREFIXES) else k): v
            for k, v in variables.items()}


def parse_reg_export(text):
    """The first key's values from a REGEDIT5 export."""
    values, in_key = {}, False
    # Continued lines end in a backslash.
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("["):
            if in_key:
                break
            in_key = True
            continue
        m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
        if not (in_key and m):
            continue
        name = "" if m.group(1) == "@" else _unescape(m.group(2))
        data = m.group(3)
        if data.startswith('"'):
            values[name] = _unescape(data[1:-1])
        elif data.startswith("dword:"):
            values[name] = int(data[6:], 16)
        else:
            kind, _, hexdata = data.partition(":")
            raw = bytes(int(b, 16) for b in hexdata.split(",") if b)
            values[name] = raw.decode("utf-16-le").rstrip("\0") if kind == "hex(2)" else raw
    return values


def _unescape(s):
    return re.sub(r"\\(.)", r"\1", s)


def main(argv):
    """wine_desktop.py [options] -- COMMAND ARGS... (see the module's help)."""
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    parser = argparse.ArgumentParser(prog="wine_desktop.py")
    for flag, extra in (("--screen", {"default": "1280x800"}), ("--template", {}),
                        ("--tray", {"action": "store_true"}),
                        ("--compositor", {"action": "store_true"})):
        parser.add_argument(flag, **extra)
    mic = parser.add_mutually_exclusive_group()
    mic.add_argument("--mic", metavar="FILE", help="played once a program records")
    mic.add_argument("--no-mic", action="store_true", help="no audio device at all")
    opts = parser.parse_args(argv[:argv.index("--")])
    command = argv[argv.index("--") + 1:]
    with WineDesktop(screen=opts.screen, tray=opts.tray, compositor=opts.compositor,
                     mic=not opts.no_mic, template_dir=opts.template) as d:
        if opts.mic:
            threading.Thread(target=d.feed_mic, args=(opts.mic,), kwargs={"timeout": 3600},
                             daemon=True).start()
        return subprocess.call(command, env=d.env)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
