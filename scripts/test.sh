#!/usr/bin/env bash
# Installs what is missing, builds and runs every test lane: the Linux unit and
# desktop tests (ctest), the same under the sanitizers, the Win32 lane under
# Wine, and the Windows package with murvela.exe run whole under Wine.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/linux"
start=$(date +%s)
bash "$root/scripts/install_deps.sh" all || exit 1

status=0
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
  && cmake --build "$build" || exit 1
echo "== Linux lane (unit and desktop tests)"
(cd "$build" && ctest --output-on-failure -j 8) || status=1

bash "$root/scripts/test_sanitizers.sh" || status=1

echo "== Win32 lane (mingw-w64, Wine)"
bash "$root/scripts/test_win32.sh" || status=1

echo "== Windows lane (the package; murvela.exe under Wine)"
bash "$root/scripts/test_windows.sh" || status=1

echo "== Benchmarks are built in $build/bin; README.md says how to run them"
echo "All lanes finished in $(( $(date +%s) - start )) s; status $status"
exit $status
