#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (only those
# that are missing) and the checked recognizer library. Idempotent.
set -euo pipefail
# "run" (build and run the program), "windows" (build the Windows package)
# or "all" (every test lane, the Windows package included)
lane="${1:-all}"

packages=(cmake ninja-build g++ python3 qt6-base-dev qt6-svg-dev libqt6svg6
          portaudio19-dev libx11-dev libxtst-dev libxi-dev libgl-dev)
if [ "$lane" = windows ] || [ "$lane" = all ]; then
  # The Windows Qt is cross-built from Debian's sources with the same
  # version's host tools (moc, rcc, uic).
  packages+=(g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev xz-utils patch perl)
fi
if [ "$lane" = all ]; then
  packages+=(googletest libgtest-dev xvfb xauth x11-utils x11-xserver-utils x11-xkb-utils
             xdotool xclip sox alsa-utils libasound2-plugins pulseaudio pulseaudio-utils trayer
             xcompmgr imagemagick g++-mingw-w64-x86-64-posix wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come with a Node.js that is not Debian's own package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/fetch_vosk.sh" "$root/.deps/vosk-0.3.39"
