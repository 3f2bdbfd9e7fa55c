#!/usr/bin/env python3
"""A private headless desktop for the tests that need one.

Starts Xvfb on a free display (-displayfd), with HOME, XDG_CONFIG_HOME,
XDG_RUNTIME_DIR and TMPDIR in per-run temporary folders, and on request a tray
host (trayer), a compositor (xcompmgr) and a microphone that plays a raw
16 kHz mono S16_LE file paced in real time (a private PulseAudio null source
behind an ALSA "file" device), or no input device at all. Every process it
starts is ended by its PID when the desktop closes, also on failure.

Command line:
    harness.py [--screen WxH] [--tray] [--compositor]
               [--mic FILE | --no-input-device] -- COMMAND ARGS...
runs COMMAND inside the desktop and exits with its status.

As a module:
    with Desktop(tray=True) as d:
        proc = d.spawn([exe])
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PACED_MIC_ASOUNDRC = """\
pcm.!default {{ type asym; playback.pcm "discard"; capture.pcm "speechfile" }}
pcm.speechfile {{ type file; slave.pcm "pacer"; file "/dev/null"; infile "{infile}"; format "raw" }}
pcm.pacer {{ type pulse; server "unix:{socket}"; device "silence" }}
pcm.discard {{ type null }}
"""

NO_INPUT_ASOUNDRC = "pcm.!default { type asym; playback.pcm { type null } }\n"


def wait_for(predicate, timeout=15.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value; raises on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, screen="1280x800", tray=False, compositor=False, mic=None,
                 no_input_device=False, keep_tmp=False, tray_width=None):
        self.screen = screen
        self.want_tray = tray
        # None: the panel as wide as its icons ask; else a fixed width in pixels.
        self.tray_width = tray_width
        self.want_compositor = compositor
        self.mic = mic
        self.no_input_device = no_input_device
        self.keep_tmp = keep_tmp
        self._procs = []
        self.tmp = None
        self.env = None
        self.display = None

    # -- set-up ---------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="murvela-desktop-"))
        home, config, runtime, tmpdir = (self.tmp / n for n in ("home", "config", "runtime", "tmp"))
        for d in (home, config, runtime, tmpdir):
            d.mkdir()
        runtime.chmod(0o700)

        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "QT_QPA_PLATFORM",
                            "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update(HOME=str(home), XDG_CONFIG_HOME=str(config), XDG_RUNTIME_DIR=str(runtime),
                   TMPDIR=str(tmpdir), JACK_NO_START_SERVER="1")
        self.env = env

        self._start_xvfb()
        if self.want_compositor:
            self.spawn(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.3)
        if self.want_tray:
            self._start_tray()
        if self.mic is not None:
            self._start_pulse()
            self.set_mic(self.mic)
        elif self.no_input_device:
            self._write_asoundrc(NO_INPUT_ASOUNDRC)

    def _start_xvfb(self):
        # -noreset: without it the server resets whenever its last client
        # leaves and refuses connections meanwhile.
        fd_file = self.tmp / "displayfd"
        with open(fd_file, "w") as f:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(f.fileno()), "-screen", "0", f"{self.screen}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(f.fileno(),), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                stdin=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(proc)

        def number():
            if proc.poll() is not None:
                raise RuntimeError("Xvfb exited early")
            text = fd_file.read_text()
            return text.strip() if text.endswith("\n") else None

        self.display = ":" + wait_for(number, what="Xvfb's display number")
        self.env["DISPLAY"] = self.display

    def _start_tray(self, attempts=3):
        # A tray host that gives up at once (it lost a race with the new
        # server) is started again.
        for attempt in range(attempts):
            width = (["--widthtype", "request"] if self.tray_width is None
                     else ["--widthtype", "pixel", "--width", str(self.tray_width)])
            tray = self.spawn(["trayer", "--edge", "top", "--align", "right", *width,
                               "--height", "32"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            def ready():
                if tray.poll() is not None:
                    return "exited"
                return self._window_exists("trayer") and "ready"

            if wait_for(ready, what="the tray host") == "ready":
                return
        raise RuntimeError("the tray host did not start")

    def _window_exists(self, name):
        r = subprocess.run(["xdotool", "search", "--classname", name], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.returncode == 0 and r.stdout.strip()

    def _start_pulse(self):
        pulse_dir = self.tmp / "pulse"
        pulse_dir.mkdir()
        self.pulse_socket = pulse_dir / "native"
        self.spawn(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                    "--use-pid-file=no", "--disable-shm=yes",
                    f"--load=module-native-protocol-unix socket={self.pulse_socket} auth-anonymous=1",
                    "--load=module-null-source source_name=silence rate=16000 channels=1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        probe_env = dict(self.env, PULSE_SERVER=f"unix:{self.pulse_socket}")
        wait_for(lambda: subprocess.run(["pactl", "info"], env=probe_env,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0,
                 what="the private PulseAudio server")

    def _write_asoundrc(self, text):
        alsa = Path(self.env["XDG_CONFIG_HOME"]) / "alsa"
        alsa.mkdir(exist_ok=True)
        (alsa / "asoundrc").write_text(text)

    # -- services for tests ---------------------------------------------
    def set_mic(self, path):
        """The file the microphone plays; every newly opened stream starts at
        its beginning and hears exact zeros after its end."""
        if not hasattr(self, "pulse_socket"):
            raise RuntimeError("the desktop was started without a microphone")
        self.mic = Path(path).resolve()
        self._write_asoundrc(PACED_MIC_ASOUNDRC.format(infile=self.mic, socket=self.pulse_socket))

    def spawn(self, cmd, **kwargs):
        """Starts a process inside the desktop; it is ended when the desktop closes."""
        kwargs.setdefault("env", self.env)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("start_new_session", True)
        proc = subprocess.Popen([str(c) for c in cmd], **kwargs)
        self._procs.append(proc)
        return proc

    def run(self, cmd, **kwargs):
        kwargs.setdefault("env", self.env)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        return subprocess.run([str(c) for c in cmd], **kwargs)

    def screenshot(self, path):
        self.run(["import", "-window", "root", str(path)], check=True)
        return Path(path)

    @property
    def settings_file(self):
        return Path(self.env["XDG_CONFIG_HOME"]) / "MyCompany" / "Murvela.conf"

    @property
    def log_file(self):
        return Path(self.env["TMPDIR"]) / "murvela_log.txt"

    # -- tear-down --------------------------------------------------------
    def close(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    proc.terminate()
        for proc in reversed(self._procs):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    proc.kill()
                proc.wait()
        self._procs.clear()
        if self.tmp and not self.keep_tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)


def make_install(bin_dir, dest, model_dir, exe_name="murvela"):
    """A fresh install folder: the executable (under exe_name), the recognizer
    library, the assets and, unless model_dir is None, the model folder."""
    bin_dir, dest = Path(bin_dir), Path(dest)
    dest.mkdir(parents=True, exist_ok=True)
    exe = dest / exe_name
    shutil.copy2(bin_dir / "murvela", exe)
    shutil.copy2(bin_dir / "libvosk.so", dest / "libvosk.so")
    if (bin_dir / "assets").is_dir():
        shutil.copytree(bin_dir / "assets", dest / "assets", dirs_exist_ok=True)
    if model_dir is not None:
        shutil.copytree(model_dir, dest / "model", dirs_exist_ok=True)
    return exe


def main(argv):
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--screen", default="1280x800")
    parser.add_argument("--tray", action="store_true")
    parser.add_argument("--compositor", action="store_true")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--mic")
    group.add_argument("--no-input-device", action="store_true")
    args = parser.parse_args(argv[:split])
    cmd = argv[split + 1:]
    with Desktop(screen=args.screen, tray=args.tray, compositor=args.compositor, mic=args.mic,
                 no_input_device=args.no_input_device) as d:
        return subprocess.call(cmd, env=d.env)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
