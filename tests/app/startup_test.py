#!/usr/bin/env python3
"""The real executable, run from a fresh install folder: start-up records,
exit status and the log file across runs."""

import os
import shutil
import signal
import stat
import subprocess
import unittest
from pathlib import Path

import murvela_test as mt
from harness import Desktop, make_install, wait_for

HYPHENS = "-" * 41


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop().__enter__()
        self.addCleanup(self.desk.close)
        self.dir = self.desk.tmp / "install dir"

    def install(self, model="tiny", exe_name="murvela"):
        model_dir = mt.ARGS.tiny_model if model == "tiny" else None
        exe = make_install(mt.ARGS.bin, self.dir, model_dir, exe_name)
        if model == "empty":
            (self.dir / "model").mkdir()
        return exe

    def run_to_exit(self, exe, **kw):
        return self.desk.run([exe], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, **kw)

    def start_to_loop(self, exe, cwd=None):
        proc = self.desk.spawn([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
        mt.wait_for_log(self.desk.log_file, "Running as executable." if str(exe).lower().endswith(".exe")
                        else "Running as script.")
        self.assertIsNone(proc.poll(), "the program left its event loop by itself")
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=10)
        return mt.log_messages(self.desk.log_file)

    def test_missing_model_folder_stops_after_the_folder_record(self):
        exe = self.install(model=None)
        result = self.run_to_exit(exe)
        self.assertEqual(result.returncode, 1)
        model = f"{self.dir}/model"
        records = mt.log_records(self.desk.log_file)
        self.assertEqual([m for _, m in records[:3]], [HYPHENS, "Application starting...", "Frozen: False"])
        self.assertTrue(records[3][1].startswith("Arguments: "))
        self.assertEqual(records[4][1], f"Executable: {exe}")
        self.assertTrue(records[5][1].startswith("Working directory: "))
        self.assertEqual(records[6:], [
            ("INFO", "Attempting to set Org/App Name for QSettings..."),
            ("INFO", "QSettings Org: MyCompany, App: Murvela"),
            ("INFO", f"Loading Vosk model from: {model}..."),
            ("CRITICAL", f"ERROR: Vosk model folder not found at '{model}'"),
        ])

    def test_empty_model_folder_is_a_failed_load_with_trace(self):
        exe = self.install(model="empty")
        self.assertEqual(self.run_to_exit(exe).returncode, 1)
        text = self.desk.log_file.read_bytes().decode()
        last = mt.log_records(self.desk.log_file)[-1]
        self.assertEqual(last, ("CRITICAL", "ERROR: Failed to load Vosk model: Failed to create a model"))
        tail = text.split("Failed to create a model\r\n", 1)[1]
        self.assertTrue(tail.startswith("Traceback:\r\n"), tail)
        self.assertIn("TracedError: Failed to create a model\r\n", tail)

    def test_tiny_model_reaches_the_event_loop_from_another_working_directory(self):
        exe = self.install()
        elsewhere = self.desk.tmp / "elsewhere"
        elsewhere.mkdir()
        messages = self.start_to_loop(exe, cwd=elsewhere)
        self.assertIn("Model loaded.", messages)
        self.assertIn(f"Working directory: {elsewhere}", messages)
        self.assertEqual(messages[-1], "Running as script.")

    def test_copy_named_exe_counts_as_installed(self):
        exe = self.install(exe_name="Murvela.EXE")
        messages = self.start_to_loop(exe)
        self.assertIn("Frozen: True", messages)
        self.assertEqual(messages[-1], "Running as executable.")

    def test_log_of_an_earlier_run_keeps_its_content(self):
        exe = self.install(model=None)
        self.desk.log_file.write_bytes(b"earlier run\r\n")
        self.run_to_exit(exe)
        text = self.desk.log_file.read_bytes().decode()
        self.assertTrue(text.startswith("earlier run\r\n"))
        second = text.split("\r\n")[1]
        self.assertTrue(second.endswith(f" - INFO - {HYPHENS}"), second)

    def test_set_up_failures_exit_1_before_any_record(self):
        # A named pipe that nobody reads must not hold the start-up: the run's
        # own time-out is the failure signal.
        cases = ["no recognizer library", "log of another user", "named pipe at the log path"]
        for case in cases:
            with self.subTest(case):
                shutil.rmtree(self.dir, ignore_errors=True)
                exe = self.install()
                self.desk.log_file.unlink(missing_ok=True)
                if case == "no recognizer library":
                    (self.dir / "libvosk.so").unlink()
                elif case == "log of another user":
                    self.desk.log_file.write_bytes(b"")
                    os.chown(self.desk.log_file, 65534, 65534)
                else:
                    os.mkfifo(self.desk.log_file, 0o600)
                result = self.run_to_exit(exe)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.decode().strip().splitlines()), 1, result.stderr)
                if case == "named pipe at the log path":
                    # Left as it was; a pipe keeps nothing to read back.
                    self.assertTrue(stat.S_ISFIFO(self.desk.log_file.lstat().st_mode))
                else:
                    self.assertEqual(mt.log_records(self.desk.log_file), [])

    def test_platform_that_cannot_start_exits_1_with_a_description(self):
        # Qt reports these as fatal; the start-up reaches them only after the
        # model has loaded.
        exe = self.install()
        without_display = {k: v for k, v in self.desk.env.items() if k != "DISPLAY"}
        cases = {
            "no display": without_display,
            "missing platform plugin": dict(self.desk.env, QT_QPA_PLATFORM="no-such-platform"),
        }
        for case, env in cases.items():
            with self.subTest(case):
                self.desk.log_file.unlink(missing_ok=True)
                result = self.run_to_exit(exe, env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                described = [line for line in result.stderr.decode().splitlines()
                             if line.startswith("Murvela failed to start: ")]
                self.assertEqual(len(described), 1, result.stderr)
                self.assertIn("platform plugin", described[0])
                self.assertEqual(mt.log_messages(self.desk.log_file)[-1], "Model loaded.")


if __name__ == "__main__":
    mt.main()
