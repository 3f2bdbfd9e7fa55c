"""What the settings desktop tests share: the real program started from a
fresh install folder in a private desktop with a tray, and the person's
actions on its tray menu and its settings dialog."""

import subprocess
import time
import unittest

import murvela_test as mt
from harness import Desktop, make_install, wait_for

ACTIVE = "GUI: State -> Active (Recognition ON)"
TITLE_PATTERN = r"^Настройки Murvela \(v\.1\.0\.2\)$"  # xdotool takes a regular expression

# Centres of the dialog's rows, measured up from its bottom edge: the controls
# are stacked and stretched across the width.
CHECKBOX_FROM_BOTTOM = 78
SAVE_FROM_BOTTOM = 51


class SettingsDesktopCase(unittest.TestCase):
    def start(self, exe_name="murvela", folder="install dir"):
        self.proc = None
        self.addCleanup(self._close_output)  # runs after the desktop has ended the program
        self.desk = self._desktop_with_tray()
        self.addCleanup(self.desk.close)
        self.desk.set_mic(mt.write_tone(self.desk.tmp / "tone.raw"))
        self.exe = make_install(mt.ARGS.bin, self.desk.tmp / folder, mt.ARGS.tiny_model, exe_name)
        self.proc = self.desk.spawn([self.exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.out = mt.OutputCollector(self.proc.stdout)
        mt.wait_for_log(self.desk.log_file, "Application started. Icon added to tray. Widget shown.")

    @staticmethod
    def _desktop_with_tray(attempts=3):
        # Under load the tray host now and then exits at once, unable to open
        # the display Xvfb has just announced; a fresh desktop is tried then.
        for attempt in range(attempts):
            try:
                return Desktop(tray=True, mic="/dev/null").__enter__()
            except TimeoutError as e:
                if "tray host" not in str(e) or attempt == attempts - 1:
                    raise

    def _close_output(self):
        if self.proc is not None:
            self.proc.stdout.close()

    def xdotool(self, *args):
        return self.desk.run(["xdotool", *map(str, args)], stdout=subprocess.PIPE,
                             text=True, check=True).stdout

    def find_windows(self, *search):
        return self.desk.run(["xdotool", "search", *search], stdout=subprocess.PIPE,
                             text=True).stdout.split()

    def geometry(self, window):
        shell = self.xdotool("getwindowgeometry", "--shell", window)
        return {k: int(v) for k, v in (kv.split("=") for kv in shell.split())}

    def click(self, window, from_bottom):
        g = self.geometry(window)
        self.xdotool("mousemove", g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] - from_bottom,
                     "click", 1)

    def clipboard(self):
        r = self.desk.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=10)
        return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None

    def set_clipboard(self, text):
        """Another program takes the clipboard over (xclip serves it until then)."""
        xclip = self.desk.spawn(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        xclip.stdin.write(text.encode())
        xclip.stdin.close()
        wait_for(lambda: self.clipboard() == text, what="the clipboard to change hands")

    def hold(self, keys):
        """Holds the key combination as a person would while speaking."""
        self.xdotool("keydown", keys)
        time.sleep(1.5)
        self.xdotool("keyup", keys)

    def active_count(self):
        return self.out.snapshot().count(ACTIVE)

    def open_settings_from_tray(self):
        """Chooses "Настройки" in the tray icon's menu; returns the dialog's window."""
        panel = wait_for(lambda: self.find_windows("--classname", "panel"),
                         what="the tray panel")[0]
        g = self.geometry(panel)
        self.xdotool("mousemove", g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2, "click", 3)
        time.sleep(0.3)  # the menu takes its place shortly after it opens
        self.xdotool("key", "Down", "Down", "Return")
        dialog = wait_for(lambda: self.find_windows("--onlyvisible", "--name", TITLE_PATTERN),
                          what="the settings dialog")[0]
        self.xdotool("windowfocus", "--sync", dialog)
        return dialog

    def wait_until_closed(self, pattern, what):
        wait_for(lambda: not self.find_windows("--onlyvisible", "--name", pattern), what=what)

    def settings_text(self):
        return self.desk.settings_file.read_text() if self.desk.settings_file.exists() else ""
