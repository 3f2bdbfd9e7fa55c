"""Shared pieces of the desktop tests: the command-line arguments every test
script gets from ctest, and waiting on the program's output and log."""

import argparse
import sys
import threading
import time
import unittest
from pathlib import Path

from harness import wait_for  # noqa: F401  (re-exported for the tests)

ARGS = None


def parse_args():
    """Takes --bin/--tiny-model/--source/--build off sys.argv for unittest."""
    global ARGS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--tiny-model", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--build", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return ARGS


def main():
    parse_args()
    unittest.main(verbosity=2)


class OutputCollector:
    """Reads a process's stdout lines on a thread, so tests can wait for a line."""

    def __init__(self, stream):
        self.lines = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))

    def snapshot(self):
        with self._lock:
            return list(self.lines)

    def wait_for_line(self, line, timeout=20.0):
        return wait_for(lambda: line in self.snapshot(), timeout=timeout, what=repr(line))


def log_records(path):
    """The log's records as (level, message) pairs; trace lines are skipped."""
    if not Path(path).exists():
        return []
    out = []
    for line in Path(path).read_bytes().decode("utf-8").split("\r\n"):
        parts = line.split(" - ", 2)
        if len(parts) == 3 and len(parts[0]) == 23 and parts[0][4] == "-":
            out.append((parts[1], parts[2]))
    return out


def log_messages(path):
    return [m for _, m in log_records(path)]


def wait_for_log(path, message, timeout=20.0):
    return wait_for(lambda: message in log_messages(path), timeout=timeout,
                    what=f"log record {message!r}")


def settle(seconds):
    time.sleep(seconds)


# What a quit from the tray menu writes after the event loop, in order.
SHUTDOWN = [
    "Attempting shutdown sequence...",
    "Calling app.quit()...",
    "Exiting with code 0.",
    "Executing final finally block...",
    "Calling app.quit() in final finally...",
    "Final exit with code 0.",
]


def write_tone(path, seconds=0.5, before=0.3, after=2.0):
    """A microphone file: silence, a 440 Hz tone at -10 dBFS, silence (raw
    16 kHz mono S16_LE, as the paced microphone plays it)."""
    import math
    import struct

    rate = 16000
    amplitude = 32767 * 10 ** (-10 / 20)
    samples = [0] * int(before * rate)
    samples += [int(amplitude * math.sin(2 * math.pi * 440 * i / rate))
                for i in range(int(seconds * rate))]
    samples += [0] * int(after * rate)
    Path(path).write_bytes(struct.pack(f"<{len(samples)}h", *samples))
    return Path(path)
