#!/usr/bin/env python3
"""Dictation through the global hotkey, end to end: the real program in a
private desktop with a microphone that plays a tone, a focused editor as the
paste target, and the hotkey held with xdotool."""

import re
import subprocess
import time
import unittest

import murvela_test as mt
from harness import Desktop, make_install

ROAD = [
    "GUI: State -> Active (Recognition ON)",
    "Vosk thread: Recognition started",
    "GUI: State -> Idle (Recognition OFF)",
    "Vosk thread: Recording stopped",
    "Vosk thread: Result: 'привет'",
    "Vosk thread: Pasted.",
    "Vosk thread: Finished",
]
ACTIVE = ROAD[0]
# Long enough for the paced microphone to play the whole tone.
HOLD_SECONDS = 1.5


def in_order(lines, wanted):
    """Whether wanted appears in lines as a subsequence."""
    it = iter(lines)
    return all(any(line == w for line in it) for w in wanted)


class DictationTest(unittest.TestCase):
    def start(self, stored_hotkey=None):
        tmp = self.desk.tmp
        if stored_hotkey is not None:
            self.desk.settings_file.parent.mkdir(parents=True, exist_ok=True)
            self.desk.settings_file.write_text(f"[General]\nhotkey={stored_hotkey}\n")
        exe = make_install(mt.ARGS.bin, tmp / "install", mt.ARGS.tiny_model)
        self.program = self.desk.spawn([exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pipes.append(self.program.stdout)
        self.out = mt.OutputCollector(self.program.stdout)
        mt.wait_for_log(self.desk.log_file, "Running as script.")
        target = self.desk.spawn([mt.ARGS.bin / "hotkey_paste_target"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        self.pipes.append(target.stdout)
        self.target = mt.OutputCollector(target.stdout)
        self.target.wait_for_line("focused")

    def setUp(self):
        # Only the quit test needs the tray host. An X server that resets
        # itself while the tray host connects loses it: start again once.
        tray = self._testMethodName.startswith("test_quit")
        try:
            self.desk = Desktop(tray=tray, mic="/dev/null").__enter__()
        except TimeoutError:
            self.desk = Desktop(tray=tray, mic="/dev/null").__enter__()
        self.pipes = []
        self.addCleanup(self.close)
        self.tone = self.desk.tmp / "tone.raw"
        mt.write_tone(self.tone)
        self.desk.set_mic(self.tone)

    def close(self):
        self.desk.close()
        for pipe in self.pipes:
            pipe.close()

    def xdotool(self, *args):
        self.desk.run(["xdotool", *args], check=True)

    def hold(self, keys):
        for key in keys:
            self.xdotool("keydown", key)
        time.sleep(HOLD_SECONDS)
        for key in reversed(keys):
            self.xdotool("keyup", key)

    def dictate(self, keys):
        """Holds the keys until the dictation's text is in the editor. The
        hook starts in the background after the start-up records: a press
        that came before it was listening is released and made again."""
        before = self.out.snapshot().count(ACTIVE)
        for _ in range(5):
            for key in keys:
                self.xdotool("keydown", key)
            try:
                mt.wait_for(lambda: self.out.snapshot().count(ACTIVE) > before, timeout=3,
                            what="the active state")
                break
            except TimeoutError:
                for key in reversed(keys):
                    self.xdotool("keyup", key)
        else:
            self.fail(f"holding {keys} never started a dictation")
        time.sleep(HOLD_SECONDS)
        for key in reversed(keys):
            self.xdotool("keyup", key)
        self.target.wait_for_line("text: привет", timeout=30)
        self.out.wait_for_line("Vosk thread: Finished")

    def texts(self):
        return [line for line in self.target.snapshot() if line.startswith("text:")]

    def assert_nothing_happens(self, keys):
        actives, texts = self.out.snapshot().count(ACTIVE), self.texts()
        self.hold(keys)
        mt.settle(1.0)
        self.assertEqual(self.out.snapshot().count(ACTIVE), actives)
        self.assertEqual(self.texts(), texts)

    def test_default_hotkey_dictates_into_the_focused_editor(self):
        self.start()
        self.dictate(["ctrl", "space"])
        lines = self.out.snapshot()
        self.assertTrue(in_order(lines, ROAD), lines)
        self.assertEqual(lines.count(ACTIVE), 1, lines)

    def test_stored_hotkey_is_the_one_that_works(self):
        self.start("Ctrl+Shift+F5")
        self.dictate(["ctrl", "shift", "F5"])
        self.assertTrue(in_order(self.out.snapshot(), ROAD), self.out.snapshot())
        # The listener is known to run now: the default hotkey does nothing.
        self.assert_nothing_happens(["ctrl", "space"])

    def test_empty_stored_hotkey_dictates_nothing(self):
        self.start("")
        # Nothing shows when the listener runs; give its start a moment.
        mt.settle(2.0)
        self.assert_nothing_happens(["ctrl", "space"])
        self.assert_nothing_happens(["ctrl", "shift", "F5"])

    def tray_icon_centre(self):
        """Where the program's icon sits inside the tray host, or None."""
        tree = self.desk.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE,
                             text=True).stdout.splitlines()
        for i, line in enumerate(tree):
            if '("panel" "trayer")' in line:
                for child in tree[i + 1:]:
                    m = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", child)
                    if m:
                        w, h, x, y = (int(v) for v in m.groups())
                        return x + w // 2, y + h // 2
        return None

    def quit_from_tray(self):
        """Chooses "Выход", the menu's last entry; a menu that was not ready
        for the keys under load is closed and opened again."""
        for _ in range(5):
            x, y = mt.wait_for(self.tray_icon_centre, what="the tray icon")
            self.xdotool("mousemove", str(x), str(y), "click", "3")
            time.sleep(0.5)  # the menu takes its place shortly after it opens
            self.xdotool("key", "Down", "Down", "Down", "Return")
            try:
                mt.wait_for_log(self.desk.log_file, mt.SHUTDOWN[0], timeout=5)
                return
            except TimeoutError:
                self.xdotool("key", "Escape")
        self.fail("the tray menu's exit entry was never chosen")

    def test_quit_after_a_dictation_stops_the_listener_without_errors(self):
        self.start()
        self.dictate(["ctrl", "space"])
        self.quit_from_tray()
        try:
            self.program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail(mt.log_messages(self.desk.log_file)[-8:])
        self.assertEqual(self.program.returncode, 0)
        records = mt.log_records(self.desk.log_file)
        tail = [m for _, m in records[[m for _, m in records].index(mt.SHUTDOWN[0]):]
                if m != "Keyboard listener thread finished."]
        self.assertEqual(tail, mt.SHUTDOWN)
        self.assertEqual([r for r in records if r[0] != "INFO"], [])


if __name__ == "__main__":
    mt.main()
