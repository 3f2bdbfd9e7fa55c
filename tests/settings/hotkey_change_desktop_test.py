#!/usr/bin/env python3
"""A hotkey changed in the settings dialog takes effect at once: the real
program in a private desktop, opened from its tray menu, a new hotkey
recorded and saved; then the old hotkey no longer dictates and the new one
does."""

import math
import struct
import subprocess
import time
import unittest

import murvela_test as mt
from harness import Desktop, make_install, wait_for

RATE = 16000
ACTIVE = "GUI: State -> Active (Recognition ON)"
TITLE = "Настройки Murvela (v.1.0.2)"
TITLE_PATTERN = r"^Настройки Murvela \(v\.1\.0\.2\)$"  # xdotool takes a regular expression


def write_raw(path, tone_seconds):
    """0.3 s of silence, a 440 Hz tone at -10 dBFS, 2 s of silence."""
    samples = [0] * int(0.3 * RATE)
    amplitude = 32767 * 10 ** (-10 / 20)
    samples += [int(amplitude * math.sin(2 * math.pi * 440 * i / RATE))
                for i in range(int(tone_seconds * RATE))]
    samples += [0] * (2 * RATE)
    path.write_bytes(struct.pack(f"<{len(samples)}h", *samples))
    return path


class HotkeyChangeTest(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(tray=True, mic="/dev/null").__enter__()
        self.addCleanup(self.desk.close)
        self.desk.set_mic(write_raw(self.desk.tmp / "tone.raw", 0.5))
        exe = make_install(mt.ARGS.bin, self.desk.tmp / "install", mt.ARGS.tiny_model)
        self.proc = self.desk.spawn([exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.out = mt.OutputCollector(self.proc.stdout)
        mt.wait_for_log(self.desk.log_file, "Running as script.")

    def xdotool(self, *args):
        return self.desk.run(["xdotool", *map(str, args)], stdout=subprocess.PIPE,
                             text=True, check=True).stdout

    def geometry(self, window):
        shell = self.xdotool("getwindowgeometry", "--shell", window)
        return {k: int(v) for k, v in (kv.split("=") for kv in shell.split())}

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
        panel = wait_for(lambda: self.desk.run(
            ["xdotool", "search", "--classname", "panel"], stdout=subprocess.PIPE,
            text=True).stdout.split(), what="the tray panel")[0]
        g = self.geometry(panel)
        self.xdotool("mousemove", g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2, "click", 3)
        time.sleep(0.3)  # the menu takes its place shortly after it opens
        self.xdotool("key", "Down", "Down", "Return")
        return wait_for(lambda: self.desk.run(
            ["xdotool", "search", "--name", TITLE_PATTERN], stdout=subprocess.PIPE,
            text=True).stdout.split(), what="the settings dialog")[0]

    def test_saved_hotkey_replaces_the_old_one_at_once(self):
        # The default hotkey dictates.
        self.hold("ctrl+space")
        wait_for(lambda: self.clipboard() == "привет", timeout=30, what="the first dictation")
        self.assertEqual(self.active_count(), 1)

        dialog = self.open_settings_from_tray()
        self.xdotool("windowfocus", "--sync", dialog)
        self.xdotool("key", "F5")
        # "Сохранить" is the upper of the two buttons stacked at the bottom.
        g = self.geometry(dialog)
        self.xdotool("mousemove", g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] - 51, "click", 1)
        mt.wait_for_log(self.desk.log_file, "Settings saved. New hotkey: F5")
        wait_for(lambda: not self.desk.run(["xdotool", "search", "--onlyvisible", "--name", TITLE_PATTERN],
                                           stdout=subprocess.PIPE).stdout.strip(),
                 what="the dialog to close")
        self.assertIn("hotkey=F5", self.desk.settings_file.read_text())

        # The old hotkey no longer starts a dictation; the new one does, and
        # its text reaches the clipboard.
        self.set_clipboard("before")
        self.hold("ctrl+space")
        self.hold("F5")
        wait_for(lambda: self.clipboard() == "привет", timeout=30, what="the dictated text")
        self.assertEqual(self.active_count(), 2)
        self.assertEqual(mt.log_messages(self.desk.log_file).count("Settings saved. New hotkey: F5"), 1)


if __name__ == "__main__":
    mt.main()
