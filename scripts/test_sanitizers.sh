#!/usr/bin/env bash
# The sanitizer lane: the Linux unit and desktop tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer into build/linux-asan (no
# benchmarks). A report ends its process and is written into a folder of the
# build, so that one from a program that a desktop test starts (and ends
# without reading its status) fails the lane as well.
# Exits 1 on a failed test or any report. Arguments are passed on to ctest.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/linux-asan"
reports="$build/sanitizer-reports"
start=$(date +%s)
echo "== Sanitizer lane (AddressSanitizer and UndefinedBehaviorSanitizer)"

rm -rf "$reports"
mkdir -p "$reports"
# Both runtimes live in each executable and read the flags they share from
# both variables, so the shared ones are given alike in both. Leak checks are
# off: the program ends through _Exit by design, with its objects alive.
# Test discovery runs the tests at build time, so the options hold for the
# build too; every process that a test starts inherits them.
shared="detect_leaks=0:halt_on_error=1:log_path=$reports/report"
export ASAN_OPTIONS="$shared"
export UBSAN_OPTIONS="$shared:print_stacktrace=1"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVELA_SANITIZE=ON \
  >/dev/null && cmake --build "$build" || exit 1

status=0
(cd "$build" && ctest --output-on-failure -j 8 "$@") || status=1

found=("$reports"/*)
if [ -e "${found[0]}" ]; then
  echo "== Sanitizer reports: ${#found[@]}"
  for f in "${found[@]}"; do
    echo "-- $f"
    cat "$f"
  done
  status=1
fi
echo "Sanitizer lane finished in $(( $(date +%s) - start )) s; status $status"
exit $status
