#!/usr/bin/env python3
"""Idle cost of the running program after its start-up pulse.

Starts the real program (tiny model) and the bare Qt widget program side by
side in one private X desktop, waits until the program's start-up pulse has
finished and its bars are flat, then reads the CPU time (user + system) each
process spends in the same window of time and prints both and their ratio.

    python3 bench/indicator_idle_bench.py BUILD_DIR [SECONDS]
"""

import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "desktop"))

from harness import Desktop, make_install, wait_for  # noqa: E402


def thread_cpu(pid):
    """{thread id: (name, CPU seconds)} for the process's threads (ns resolution)."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            ns = int((task / "schedstat").read_text().split()[0])
            out[task.name] = ((task / "comm").read_text().strip(), ns / 1e9)
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that has just ended
    return out


def used_since(pid, start):
    now = thread_cpu(pid)
    return {tid: (name, sec - start.get(tid, (name, 0.0))[1]) for tid, (name, sec) in now.items()}


def paints_while_idle(pid, seconds=5):
    """Whether the window paints within the given time, watched with a gdb
    breakpoint on its paint handler; None without gdb."""
    if not shutil.which("gdb"):
        return None
    r = subprocess.run(["timeout", "-s", "INT", str(seconds), "gdb", "-p", str(pid), "-batch",
                        "-ex", "break murvela::Murvela::paintEvent", "-ex", "continue"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return "Breakpoint 1, " in r.stdout


def main(argv):
    build = Path(argv[1]).resolve()
    seconds = float(argv[2]) if len(argv) > 2 else 20.0
    with Desktop() as desk:
        exe = make_install(build / "bin", desk.tmp / "install", build / "tiny-model")
        desk.run(["xdotool", "mousemove", 3, 3], check=True)  # keep the pointer off the window
        program = desk.spawn([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        bare = desk.spawn([build / "bin" / "bare_widget"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
        ticking = desk.spawn([build / "bin" / "bare_widget", "30"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        wait_for(lambda: desk.log_file.exists()
                 and "Pulse animation finished." in desk.log_file.read_text(errors="replace"),
                 timeout=30, what="the end of the start-up pulse")
        time.sleep(1.0)  # the bars are flat well within this
        start = {p.pid: thread_cpu(p.pid) for p in (program, bare, ticking)}
        time.sleep(seconds)
        used = {p.pid: used_since(p.pid, start[p.pid]) for p in (program, bare, ticking)}
        painted = paints_while_idle(program.pid)
        for p in (program, bare, ticking):
            if p.poll() is not None:
                print(f"process {p.args[0]} ended early with {p.returncode}", file=sys.stderr)
                return 1
    threads = used[program.pid]
    ours = sum(sec for _, sec in threads.values())
    floor = sum(sec for _, sec in used[bare.pid].values())
    tick_floor = sum(sec for _, sec in used[ticking.pid].values())
    print(f"idle CPU time over {seconds:.0f} s after the start-up pulse:")
    print(f"  murvela (tiny model)       {ours * 1000:8.1f} ms  ({100 * ours / seconds:.3f} % of one core)")
    print(f"  bare Qt widget program     {floor * 1000:8.1f} ms  ({100 * floor / seconds:.3f} % of one core)")
    print(f"  bare program + 30 ms timer {tick_floor * 1000:8.1f} ms  "
          f"({100 * tick_floor / seconds:.3f} % of one core)")
    for tid, (name, sec) in sorted(threads.items(), key=lambda t: -t[1][1]):
        print(f"    thread {name:<22} {sec * 1000:8.1f} ms")
    if painted is not None:
        print(f"  paint handler called while idle (5 s under gdb): {'yes' if painted else 'no'}")
    if floor > 0:
        print(f"  ratio murvela / bare       {ours / floor:.2f}")
    else:
        print("  ratio murvela / bare       (the bare program used no measurable CPU time)")
    if tick_floor > 0:
        print(f"  ratio murvela / bare + 30 ms timer  {ours / tick_floor:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
