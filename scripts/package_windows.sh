#!/usr/bin/env bash
# Builds the Windows package build/windows/murvela-1.0.2-win64.zip: murvela.exe
# with everything it loads, in one folder. The Windows Qt and PortAudio come
# from scripts/build_windows_deps.sh (built from Debian's sources once, then
# cached outside the checkout). Installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/windows"

bash "$root/scripts/install_deps.sh" windows
prefix="$(bash "$root/scripts/build_windows_deps.sh" | tail -n 1)"
[ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] || { echo "no Windows Qt in $prefix" >&2; exit 1; }

toolchain="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
# A build folder configured against another prefix (the libraries were built
# again under a new key) is configured afresh.
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -q "^CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain\$" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DMURVELA_WINDOWS_PROGRAM=ON \
  -DVOSK_DEPS_DIR="$root/.deps/vosk-0.3.39" >/dev/null
cmake --build "$build" </dev/null
echo "Package: $build/murvela-1.0.2-win64.zip"
