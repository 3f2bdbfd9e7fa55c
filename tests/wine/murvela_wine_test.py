#!/usr/bin/env python3
"""The Windows program whole, from its zip, under Wine on a private desktop
(wine_desktop.py): each case unpacks the package into its own temporary
folder, puts the tiny model beside murvela.exe as "model" and runs it in a
desktop of its own, with a fresh copy of the template prefix.

- start-up: the log's records, in the ANSI code page with CR LF; the idle
  capsule at the centre of the work area after the start-up pulse; the tray
  icon, and "Выход" in its menu ending the program with the shutdown records;
- a missing model folder: exit status 1 after the critical record, no window;
- a missing platform plugin: exit status 1 and a description, not an abort;
- dictation: Ctrl+Space held over a tone pastes "привет" into a focused
  Win32 edit through the clipboard and SendInput; over silence nothing
  arrives and the clipboard keeps what it held;
- the settings dialog from the tray menu: a saved hotkey takes effect at
  once, and the autostart box writes and removes the Run entry.

    murvela_wine_test.py --zip ZIP --tiny-model DIR --build DIR [unittest args]
DIR (--build) holds the template prefix and the compiled helper programs."""

import argparse
import shutil
import subprocess
import sys
import time
import unittest
import zipfile
from pathlib import Path

import wine_desktop as wd
from wine_desktop import wait_for

sys.path.insert(0, str(wd.SOURCE_ROOT / "tests" / "indicator"))
sys.path.insert(0, str(wd.SOURCE_ROOT / "tests" / "settings"))
import indicator_desktop as ind  # noqa: E402
import murvela_test as mt  # noqa: E402
from settings_desktop import (CHECKBOX_FROM_BOTTOM, SAVE_FROM_BOTTOM,  # noqa: E402
                              TITLE_PATTERN)

ARGS = None
HYPHENS = "-" * 41
ACTIVE = "GUI: State -> Active (Recognition ON)"
FINISHED = "Vosk thread: Finished"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
# A folder name with a character of the ANSI code page (cp1252 under Wine:
# "ü" is the byte 0xfc) and characters it lacks, which the log escapes.
NON_ASCII_FOLDER = "Programme ü Мур"
NON_ASCII_LOGGED = b"Programme \xfc \\u041c\\u0443\\u0440"

# Prints the primary monitor's work area as Windows reports it: left top
# right bottom.
WORK_AREA_C = r"""
#include <windows.h>
#include <stdio.h>
int main(void) {
    MONITORINFO mi = {sizeof mi};
    POINT origin = {0, 0};
    if (!GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &mi))
        return 1;
    printf("%ld %ld %ld %ld\n", mi.rcWork.left, mi.rcWork.top, mi.rcWork.right,
           mi.rcWork.bottom);
    return 0;
}
"""


def tools_dir():
    return ARGS.build / "wine-tools"


def work_area_tool():
    """work_area.exe, compiled again when its source has changed."""
    exe, src = tools_dir() / "work_area.exe", tools_dir() / "work_area.c"
    if not (exe.exists() and src.exists() and src.read_text() == WORK_AREA_C):
        tools_dir().mkdir(parents=True, exist_ok=True)
        src.write_text(WORK_AREA_C)
        part = exe.with_name(f"work_area.{time.monotonic_ns()}.part")
        subprocess.run([wd.MINGW_CC, "-O2", "-static", "-o", part, src], check=True,
                       stdin=subprocess.DEVNULL)
        part.replace(exe)
    return exe


def log_text(desk):
    """The log decoded from the ANSI code page (cp1252 under Wine)."""
    return desk.log_file.read_bytes().decode("cp1252") if desk.log_file.exists() else ""


def log_records(desk):
    """The log's records as (level, message), read as the ANSI code page."""
    copy = desk.tmp / "log-as-utf8.txt"
    copy.write_bytes(log_text(desk).encode("utf-8"))
    return mt.log_records(copy)


def logged(text):
    """text as a record quotes it: characters that cp1252 lacks escaped."""
    def escape(c):
        try:
            c.encode("cp1252")
            return c
        except UnicodeEncodeError:
            return f"\\u{ord(c):04x}" if ord(c) < 0x10000 else f"\\U{ord(c):08x}"
    return "".join(escape(c) for c in text)


def log_messages(desk):
    return [m for _, m in log_records(desk)]


def wait_for_log(desk, message, timeout=60.0):
    return wait_for(lambda: message in log_messages(desk), timeout=timeout,
                    what=f"log record {message!r}")


class ProgramCase(unittest.TestCase):
    """A desktop of the test's own, with the package unpacked into it."""

    tray = True

    def setUp(self):
        # The program's output pipes are closed once the desktop has ended it
        # (cleanups run last first): a reader still blocked on one holds it.
        self.pipes = []
        self.addCleanup(lambda: [p.close() for p in self.pipes])
        self.desk = self._desktop()
        self.addCleanup(self.desk.close)
        # One blank per press of Ctrl+Space in an edit, not a repeated one.
        self.desk.run(["xset", "r", "off"], check=True)

    def _desktop(self, attempts=3):
        # Under load the desktop's start now and then fails (the tray host
        # exits at once, or Wine's first command fails): a fresh one is tried.
        for attempt in range(attempts):
            try:
                return wd.WineDesktop(tray=self.tray, template_dir=ARGS.build / "wine-template").__enter__()
            except (RuntimeError, TimeoutError):
                if attempt == attempts - 1:
                    raise

    def unpack(self, folder="Murvela App", model=True):
        """Unzips the package below folder; the path of its murvela.exe."""
        with zipfile.ZipFile(ARGS.zip) as z:
            z.extractall(self.desk.tmp / folder)
        exe = next((self.desk.tmp / folder).glob("*/murvela.exe"))
        if model:
            shutil.copytree(ARGS.tiny_model, exe.parent / "model")
        return exe

    def start(self, exe, cwd=None):
        """Starts the program with the pointer parked away from the centre,
        where the window appears (hovering would stop the start-up pulse)."""
        self.desk.park_pointer()
        self.exe = exe
        self.workdir = cwd or self.desk.tmp
        self.proc = self.desk.spawn_wine(exe, cwd=self.workdir)
        self.pipes.append(self.proc.stdout)
        self.out = mt.OutputCollector(self.proc.stdout)
        return self.proc

    def start_to_loop(self, folder="Murvela App", cwd=None):
        self.start(self.unpack(folder), cwd)
        wait_for(lambda: self.proc.poll() is not None
                 or "Running as executable." in log_messages(self.desk),
                 timeout=60, what="the event loop")
        if self.proc.poll() is not None:
            self.fail_with_output(f"the program exited with {self.proc.returncode}")

    def fail_with_output(self, message):
        self.fail(f"{message}\nstdout: {self.out.snapshot()}\nstderr: "
                  f"{self.proc.stderr_path.read_text(errors='replace')}\nlog: {log_text(self.desk)}")

    def choose_from_tray_menu(self, y_offset, chosen, attempts=3):
        """Opens the tray icon's menu and clicks the entry y_offset pixels
        below its top (negative: above its bottom) until chosen() holds; a
        menu that did not take the click under load is closed and opened
        again."""
        for _ in range(attempts):
            try:
                menu = self.desk.open_tray_menu()
            except TimeoutError:
                continue
            self.desk.click_menu(menu, y_offset)
            try:
                return wait_for(chosen, timeout=15, what="the chosen menu entry")
            except TimeoutError:
                if self.proc.poll() is not None:
                    raise
                self.desk.key("Escape")
        self.fail_with_output("the tray menu's entry was never chosen")

    def quit_from_tray(self):
        """"Выход", the menu's last entry: exit status 0 and the six
        shutdown records."""
        self.choose_from_tray_menu(-12, lambda: self.proc.poll() is not None
                                   or mt.SHUTDOWN[0] in log_messages(self.desk))
        self.assertEqual(self.desk.wait_exit(self.proc, 30), 0)
        after = log_messages(self.desk)
        after = after[after.index(mt.SHUTDOWN[0]):]
        # The listener thread may add its own record while it ends.
        self.assertEqual([m for m in after if m != "Keyboard listener thread finished."],
                         mt.SHUTDOWN)


    def dictate(self, keys, sound):
        """Holds keys over the sound played into the microphone, then
        releases them; returns once the recognition thread has finished. The
        hook starts in the background: a press it missed is made again."""
        before = self.out.snapshot().count(ACTIVE), self.out.snapshot().count(FINISHED)
        for _ in range(5):
            self.desk.key_down(*keys)
            try:
                wait_for(lambda: self.out.snapshot().count(ACTIVE) > before[0], timeout=5,
                         what="the active state")
                break
            except TimeoutError:
                self.desk.key_up(*keys)
        else:
            self.fail_with_output(f"holding {keys} never started a dictation")
        self.desk.feed_mic(sound)
        self.desk.wait_mic_fed()
        self.desk.key_up(*keys)
        wait_for(lambda: self.out.snapshot().count(FINISHED) > before[1], timeout=30,
                 what="the recognition thread to finish")


class StartupTest(ProgramCase):
    def test_start_up_records_indicator_and_tray_exit(self):
        desk = self.desk
        self.assertEqual(desk.tray_icons(), [])
        # Started from the folder the package was unpacked into.
        self.start_to_loop(NON_ASCII_FOLDER, cwd=desk.tmp / NON_ASCII_FOLDER)
        exe = logged(desk.wine_path(self.exe))

        raw = desk.log_file.read_bytes()
        self.assertTrue(raw.endswith(b"\r\n"))
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""), "a line that does not end in CR LF")
        # Records that quote the path: "ü" as the code page's byte, the
        # Cyrillic letters as escapes.
        self.assertIn(b" - INFO - Executable: " + desk.wine_path(desk.tmp).encode("ascii") + b"\\"
                      + NON_ASCII_LOGGED + b"\\murvela-1.0.2-win64\\murvela.exe\r\n", raw)
        # The pulse may end meanwhile and add its record.
        self.assertEqual(log_records(desk)[:14], [("INFO", m) for m in [
            HYPHENS,
            "Application starting...",
            "Frozen: True",
            f"Arguments: ['{exe}']",
            f"Executable: {exe}",
            f"Working directory: {logged(desk.wine_path(self.workdir))}",
            "Attempting to set Org/App Name for QSettings...",
            "QSettings Org: MyCompany, App: Murvela",
            f"Loading Vosk model from: {logged(desk.wine_path(self.exe.parent / 'model'))}...",
            "Model loaded.",
            "No saved position found, centering window.",
            "Application started. Icon added to tray. Widget shown.",
            ind.PULSE_START,
            "Running as executable.",
        ]])
        self.assertEqual(
            self.out.snapshot()[0],
            f"Successfully loaded icon from '{desk.wine_path(self.exe.parent)}\\assets/icon.svg'")

        # The idle capsule, after the start-up pulse, centred on the work area
        # that Windows reports (Wine's is the whole screen here: nothing
        # reserves the tray host's strip without a window manager). The
        # centring puts the 35 x 8 window's centre on the work area's integer
        # centre; the pulse ends two pixels higher.
        wait_for_log(desk, ind.PULSE_END, timeout=30)
        area = desk.run(["wine", work_area_tool()], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, check=True, timeout=60).stdout
        left, top, right, bottom = (int(v) for v in area.split())
        cx, cy = (left + right - 1) // 2, (top + bottom - 1) // 2
        window = desk.find_window(name="^Murvela$", pid=self.proc.pid)
        x, y, w, h = desk.windows()[hex(int(window))][:4]
        self.assertEqual((x, y, w, h), (cx - 17, cy - 3 - 2, 35, 8))

        # Without a compositor transparent pixels are cut out and partly
        # transparent ones drawn opaque: the capsule's inner pixels are the
        # idle colour, its surroundings are not.
        img = ind.screenshot(desk)
        img.crop(x - 12, y - 12, w + 24, h + 24).save_png(
            ARGS.build / "screenshots" / "wine-indicator-idle.png")
        inner = {img.pixel(px, py) for px in range(x + 4, x + w - 4) for py in range(y + 1, y + h - 1)}
        self.assertEqual(inner, {ind.IDLE_COLOR})
        for outside in ((x - 2, y + 4), (x + w + 1, y + 4), (x + 17, y - 2), (x + 17, y + h + 1)):
            self.assertNotEqual(img.pixel(*outside), ind.IDLE_COLOR, outside)

        # The icon in the tray host, painted.
        icons = wait_for(desk.tray_icons, what="the tray icon")
        self.assertEqual(len(icons), 1)
        ix, iy, iw, ih = icons[0]
        wait_for(lambda: len(ind.screenshot(desk).crop(ix, iy, iw, ih).colours()) > 2,
                 what="the tray icon's image")
        self.quit_from_tray()


class MissingModelTest(ProgramCase):
    def test_exit_1_after_the_critical_record_without_a_window(self):
        desk = self.desk
        self.start(self.unpack(model=False))
        windows = set()

        def ended():
            windows.update(desk.find_windows(pid=self.proc.pid, visible=False))
            return self.proc.poll() is not None

        wait_for(ended, timeout=60, what="the program to end")
        self.assertEqual(self.proc.returncode, 1)
        self.assertEqual(windows, set(), "the program made a window")
        self.assertEqual(desk.tray_icons(), [])
        exe, model = (desk.wine_path(p) for p in (self.exe, self.exe.parent / "model"))
        records = log_records(desk)
        self.assertEqual([m for _, m in records[:3]],
                         [HYPHENS, "Application starting...", "Frozen: True"])
        self.assertEqual(records[3], ("INFO", f"Arguments: ['{exe}']"))
        self.assertEqual(records[4], ("INFO", f"Executable: {exe}"))
        self.assertTrue(records[5][1].startswith("Working directory: "), records[5])
        self.assertEqual(records[6:], [
            ("INFO", "Attempting to set Org/App Name for QSettings..."),
            ("INFO", "QSettings Org: MyCompany, App: Murvela"),
            ("INFO", f"Loading Vosk model from: {model}..."),
            ("CRITICAL", f"ERROR: Vosk model folder not found at '{model}'"),
        ])


class MissingPlatformPluginTest(ProgramCase):
    tray = False

    def test_exit_1_with_a_description_without_qwindows_dll(self):
        # An install that lost platforms/qwindows.dll: Qt cannot start its
        # platform, which is a failed start-up step, not an abort. A windowed
        # program has no console, so Qt first tells the user in a message box
        # of its own; once it is answered the program ends with status 1.
        exe = self.unpack()
        (exe.parent / "platforms" / "qwindows.dll").unlink()
        self.start(exe)
        box = self.desk.find_window(name="^Murvela$", pid=self.proc.pid, timeout=60)
        self.desk.activate(box)
        self.desk.key("Return")
        self.assertEqual(self.desk.wait_exit(self.proc, 60), 1)
        stderr = self.proc.stderr_path.read_text(errors="replace").splitlines()
        described = [line for line in stderr if line.startswith("Murvela failed to start: ")]
        self.assertEqual(len(described), 1, stderr)
        self.assertIn("platform plugin", described[0])
        self.assertEqual(log_messages(self.desk)[-1], "Model loaded.")


class DictationTest(ProgramCase):
    tray = False

    def test_tone_is_pasted_and_silence_leaves_the_clipboard_alone(self):
        desk = self.desk
        self.start_to_loop()
        target = desk.start_paste_target(tools_dir())
        tone = wd.write_tone(desk.tmp / "tone.raw", seconds=0.5, before=0.3, after=0.5)
        self.dictate(("ctrl", "space"), tone)
        # Ctrl+Space types a blank into a Win32 edit.
        target.wait_text(" привет")
        self.assertEqual(desk.x_clipboard(), "привет")
        self.assertIn("Vosk thread: Pasted.", self.out.snapshot())

        owner = desk.set_x_clipboard("known text")
        silence = desk.tmp / "silence.raw"
        silence.write_bytes(bytes(2 * wd.MIC_RATE))
        desk.activate(target.window)
        self.dictate(("ctrl", "space"), silence)
        out = self.out.snapshot()
        self.assertEqual(out[out.index("Vosk thread: Result: ''") - 1:],
                         ["Vosk thread: Recording stopped", "Vosk thread: Result: ''", FINISHED])
        self.assertEqual(target.text(), " привет ")
        # Had the program opened and emptied the clipboard, Wine would have
        # taken the X selection from xclip, which then exits.
        self.assertIsNone(owner.poll(), "the clipboard changed hands")
        self.assertEqual(desk.x_clipboard(), "known text")
        self.assertEqual([r for r in log_records(desk) if r[0] != "INFO"], [])


class SettingsTest(ProgramCase):
    def open_settings(self):
        """"Настройки", the menu's second entry: the dialog's window, clicked
        into (Wine's foreground) and focused, and its geometry."""
        found = self.choose_from_tray_menu(
            30, lambda: self.desk.find_windows(name=TITLE_PATTERN, pid=self.proc.pid))
        dialog = found[0]
        geometry = wait_for(lambda: self.desk.windows().get(hex(int(dialog))),
                            what="the dialog's geometry")[:4]
        return dialog, geometry

    def click(self, geometry, from_bottom):
        x, y, w, h = geometry
        self.desk.xdotool("mousemove", x + w // 2, y + h - from_bottom, "click", 1)

    def save_and_wait(self, geometry, message):
        self.click(geometry, SAVE_FROM_BOTTOM)
        wait_for_log(self.desk, message, timeout=30)
        wait_for(lambda: not self.desk.find_windows(name=TITLE_PATTERN, pid=self.proc.pid),
                 what="the dialog to close")

    def test_saved_hotkey_works_at_once_and_autostart_writes_the_run_entry(self):
        desk = self.desk
        self.start_to_loop("Program Files")
        exe = desk.wine_path(self.exe)

        # The key-sequence editor sits below the label at the dialog's top.
        dialog, geometry = self.open_settings()
        x, y, w, h = geometry
        desk.xdotool("mousemove", x + w // 2, y + 40, "click", 1)
        desk.focus(dialog)
        desk.key("F5")
        self.save_and_wait(geometry, "Settings saved. New hotkey: F5")
        self.assertEqual(desk.settings().get("hotkey"), "F5")

        # Ctrl+Space only types its blank now; F5 dictates. The hook handles
        # the keys in order, so a dictation by Ctrl+Space would have shown
        # before the one F5 makes.
        target = desk.start_paste_target(tools_dir())
        desk.key("ctrl+space")
        target.wait_text(" ")
        self.dictate(("F5",), wd.write_tone(desk.tmp / "tone.raw", seconds=0.5, before=0.3,
                                            after=0.5))
        target.wait_text(" привет")
        self.assertEqual(self.out.snapshot().count(ACTIVE), 1)

        cases = [
            (True, "Successfully added to startup.", f'"{exe}"'),
            (False, "Successfully removed from startup.", None),
        ]
        for enabled, message, value in cases:
            with self.subTest(enabled=enabled):
                dialog, geometry = self.open_settings()
                self.click(geometry, CHECKBOX_FROM_BOTTOM)
                self.save_and_wait(geometry, message)
                self.assertEqual(desk.reg_query(RUN_KEY, "MurvelaApp"), value)
                self.assertEqual(desk.settings().get("startup_enabled"), str(enabled).lower())
        self.assertIn(f"Handling startup change (True) for executable: {exe}",
                      log_messages(desk))
        self.quit_from_tray()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--zip", type=Path, required=True)
    parser.add_argument("--tiny-model", type=Path, required=True)
    parser.add_argument("--build", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.build = ARGS.build.resolve()
    sys.argv[1:] = rest
    unittest.main(verbosity=2)
