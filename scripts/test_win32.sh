#!/usr/bin/env bash
# The Win32 lane: cross-compiles the Qt-free Windows code with mingw-w64 into
# build/win32 and runs its tests under Wine, headless, serially, in a fresh
# Wine prefix under the build folder; then runs the lane's benchmark.
# Exits with ctest's status. Arguments are passed on to ctest (e.g. -R Hook).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/win32"
start=$(date +%s)

unset DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX="$build/wineprefix"

quiet() { "$@" </dev/null >/dev/null 2>&1; }

mkdir -p "$build"
# A prefix left by an earlier run is shut down and replaced.
if [ -d "$WINEPREFIX" ]; then
  quiet wineserver -k
  rm -rf "$WINEPREFIX"
fi
echo "== Wine prefix $WINEPREFIX"
quiet wineboot -i || { echo "wineboot failed" >&2; exit 1; }
# The null graphics driver lets windows (the clipboard's owner) exist without
# an X server; it takes effect once the server restarts.
quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
  || { echo "setting the null graphics driver failed" >&2; exit 1; }
quiet wineserver -k
quiet wineserver -w
# A running server and Wine's service processes started before the tests:
# otherwise each test waits for them, or ctest waits on their output pipe.
quiet wineserver -p
quiet wine cmd /c exit

stop_wine() { quiet wineserver -k; }
trap stop_wine EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DVOSK_DEPS_DIR="$root/.deps/vosk-0.3.39" >/dev/null || exit 1
# Test discovery runs the test executables through Wine as they are built.
cmake --build "$build" </dev/null || exit 1

status=0
(cd "$build" && ctest --output-on-failure --timeout 300 "$@" </dev/null) || status=1

bench="$build/bin/win32_hook_bench.exe"
if [ -x "$bench" ] || [ -f "$bench" ]; then
  echo "== Benchmark: keyboard hook procedure"
  wine "$bench" </dev/null || echo "the benchmark failed" >&2
fi

echo "Win32 lane finished in $(( $(date +%s) - start )) s; status $status"
exit $status
