#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# The recognition model: a real Vosk model placed in the folder "model" at the
# top of this repository is used when present; otherwise the tiny test model,
# which only recognises loud sounds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/linux"
bash "$root/scripts/install_deps.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target murvela tiny_model
rm -rf "$build/bin/model"
if [ -d "$root/model" ]; then
  ln -s "$root/model" "$build/bin/model"
else
  echo "Notice: no Vosk model at $root/model; using the tiny test model, which only"
  echo "recognises loud sounds (it types one word for each loud stretch)."
  cp -r "$build/tiny-model" "$build/bin/model"
fi
exec "$build/bin/murvela" "$@"
