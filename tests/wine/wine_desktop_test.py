#!/usr/bin/env python3
"""The Wine desktop the Windows program's tests run in: keys and the X
clipboard reaching a focused Windows program, the registry and paths of its
prefix, the paced microphone (and its absence), the template prefix, and two
desktops side by side.

    wine_desktop_test.py [--build DIR] [unittest arguments]
DIR (default build/ in the source tree) holds the template prefix and the
compiled helper programs."""

import argparse
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

import wine_desktop as wd

BUILD = wd.SOURCE_ROOT / "build"


def template_dir():
    return BUILD / "wine-template"


def tool(name):
    return wd.build_tool(name, BUILD / "wine-tools")


def desktop(**kw):
    return wd.WineDesktop(template_dir=template_dir(), **kw)


class OneDesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = desktop(mic=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def test_keys_and_the_x_clipboard_reach_the_focused_program(self):
        target = self.desk.start_paste_target(BUILD / "wine-tools")

        def paste(text):
            def act():
                self.desk.set_x_clipboard(text)
                self.desk.key("ctrl+v")
            return act

        def come_back_and_type(text):
            # Focusing the root window makes Wine's desktop the foreground.
            def act():
                self.desk.focus(self.desk.root_window())
                self.desk.activate(target.window)
                self.desk.type_text(text)
            return act

        cases = [
            ("typed", lambda: self.desk.type_text("Hello, world 42"), "Hello, world 42"),
            ("Return", lambda: self.desk.key("Return"), "Hello, world 42\r\n"),
            ("pasted", paste("привет, мир ✓"), "Hello, world 42\r\nпривет, мир ✓"),
            ("activated again", come_back_and_type("!"), "Hello, world 42\r\nпривет, мир ✓!"),
        ]
        for what, act, expected in cases:
            with self.subTest(what):
                act()
                target.wait_text(expected)
        self.assertEqual(target.close(), 0)

    def test_registry_values_round_trip(self):
        key = wd.SETTINGS_KEY
        self.assertIsNone(self.desk.reg_values(key))
        cases = [
            ("text", "REG_SZ", 'Ctrl+Пробел "q" \\ x', 'Ctrl+Пробел "q" \\ x'),
            ("empty", "REG_SZ", "", ""),
            ("count", "REG_DWORD", 42, 42),
            ("path", "REG_EXPAND_SZ", r"%TEMP%\x", r"%TEMP%\x"),
        ]
        for name, kind, data, _ in cases:
            self.desk.reg_set(key, name, data, kind)
        self.assertEqual(self.desk.settings(), {name: want for name, _, _, want in cases})
        self.assertTrue(self.desk.reg_delete(key, "count"))
        self.assertFalse(self.desk.reg_delete(key, "count"))
        self.assertIsNone(self.desk.reg_query(key, "count"))
        self.assertEqual(self.desk.reg_query(key, "text"), cases[0][3])
        self.assertTrue(self.desk.reg_delete(key))
        self.assertEqual(self.desk.settings(), {})

    def test_paths_map_between_linux_and_windows(self):
        d = self.desk
        temp = d.windows_temp_dir()
        self.assertTrue(temp.is_dir())
        self.assertEqual(temp.parent.parent.parent, d.prefix / "drive_c")
        self.assertEqual(d.log_file, temp / "murvela_log.txt")
        cases = [
            (d.prefix / "drive_c", "C:\\"),
            (temp / "a b.txt", "C:\\users\\" + temp.parent.name + "\\Temp\\a b.txt"),
            (Path("/tmp/ü/x.exe"), "Z:\\tmp\\ü\\x.exe"),
        ]
        for linux, windows in cases:
            with self.subTest(str(linux)):
                self.assertEqual(d.wine_path(linux), windows)
                self.assertEqual(d.linux_path(windows), linux)

    def test_environment_for_a_windows_program(self):
        self.assertEqual(wd.windows_env({"QT_FORCE_STDERR_LOGGING": "1", "LANG": "C.UTF-8"}),
                         {"WINEQT_FORCE_STDERR_LOGGING": "1", "LANG": "C.UTF-8"})
        env = dict(self.desk.env, **wd.windows_env({"QT_A": "1", "MURVELA_B": "2"}))
        out = self.desk.run(["wine", "cmd", "/c", "echo [%QT_A%] [%MURVELA_B%]"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        self.assertEqual(out, b"[1] [2]\r\n")
        with self.assertRaises(ValueError):
            wd.windows_env({"TEMP": "C:\\t"})


class MicrophoneTest(unittest.TestCase):
    def record(self, desk, seconds):
        out = desk.tmp / "recorded.raw"
        proc = desk.spawn_wine(tool("mic_record"), [desk.wine_path(out), seconds],
                               stdout=subprocess.DEVNULL)
        return proc, out

    def test_the_fed_file_arrives_bit_exact_after_silence(self):
        with desktop() as d:
            tone = wd.write_tone(d.tmp / "tone.raw", seconds=0.5, before=0.5, after=0.5)
            proc, out = self.record(d, 2)
            d.feed_mic(tone)
            d.wait_mic_fed()
            self.assertEqual(d.wait_exit(proc), 0, proc.stderr_path.read_text())
            self.assertEqual(proc.stderr_path.read_text().strip(), "recorded 32000 frames")
            data, sound = out.read_bytes(), tone.read_bytes().lstrip(b"\0")
            self.assertEqual(len(data), 64000)
            start = data.find(sound)
            self.assertGreater(start, 0, "the tone never arrived whole")
            self.assertEqual(data[:start].strip(b"\0"), b"")
            self.assertEqual(data[start + len(sound):].strip(b"\0"), b"")
            self.assertEqual(d.capture_streams(), [])

    def test_without_a_microphone_no_input_device_opens(self):
        with desktop(mic=False) as d:
            proc, out = self.record(d, 1)
            self.assertEqual(d.wait_exit(proc), 3)
            self.assertIn("waveInOpen failed", proc.stderr_path.read_text())
            self.assertEqual(d.capture_streams(), [])


class TemplateTest(unittest.TestCase):
    def test_template_is_made_once_and_again_when_incomplete(self):
        BUILD.mkdir(parents=True, exist_ok=True)
        scratch = Path(tempfile.mkdtemp(prefix="wine-template-test-", dir=BUILD))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        folder = scratch / "template"
        spent = []
        builders = [threading.Thread(target=lambda: spent.append(wd.ensure_template(folder)[1]))
                    for _ in range(2)]
        for b in builders:
            b.start()
        for b in builders:
            b.join()
        self.assertEqual(sorted(s > 0 for s in spent), [False, True])
        self.assertEqual(wd.ensure_template(folder)[1], 0.0)
        (folder / wd.TEMPLATE_MARKER).unlink()
        self.assertGreater(wd.ensure_template(folder)[1], 0.0)
        self.assertTrue((folder / wd.TEMPLATE_MARKER).is_file())

    def test_two_desktops_run_side_by_side_apart(self):
        with desktop() as a, desktop() as b:
            for attr in ("display", "prefix", "tmp"):
                self.assertNotEqual(getattr(a, attr), getattr(b, attr), attr)
            a.reg_set(wd.SETTINGS_KEY, "hotkey", "Ctrl+F1")
            self.assertEqual(a.settings(), {"hotkey": "Ctrl+F1"})
            self.assertEqual(b.settings(), {})
            ta, tb = a.start_paste_target(BUILD / "wine-tools"), b.start_paste_target(
                BUILD / "wine-tools")
            a.type_text("only a")
            b.type_text("only b")
            ta.wait_text("only a")
            tb.wait_text("only b")
            self.assertEqual((a.capture_streams(), b.capture_streams()), ([], []))
        self.assertNotIn("MyCompany", (template_dir() / "user.reg").read_text(errors="replace"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", type=Path)
    args, rest = parser.parse_known_args()
    if args.build:
        BUILD = args.build.resolve()
    sys.argv[1:] = rest
    unittest.main(verbosity=2)
