#!/usr/bin/env bash
# Builds the Windows package (scripts/package_windows.sh) and runs its tests in
# build/windows: the package's contents, then the program unpacked from the
# zip under Wine, each case on a desktop of its own, three at a time.
# Extra arguments go to ctest (e.g. -R windows_dictation). Exits with ctest's
# status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$(date +%s)

bash "$root/scripts/package_windows.sh"
status=0
(cd "$root/build/windows" && ctest -L windows -j3 --output-on-failure "$@") || status=$?
echo "test_windows.sh: $(( $(date +%s) - started )) s, ctest exited with $status"
exit $status
