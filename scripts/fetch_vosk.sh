#!/usr/bin/env bash
# Fetch the prebuilt Vosk library (npm package vosk@0.3.39) and unpack only the
# shared libraries we load at run time:
#   DEST/linux/libvosk.so
#   DEST/win/libvosk.dll, libgcc_s_seh-1.dll, libstdc++-6.dll, libwinpthread-1.dll
# The tarball's sha256 is checked before anything is unpacked. The verified
# tarball is kept in DEST so that a re-run never downloads again, and DEST/.ok
# (holding the checksum) marks a complete unpack: with it, the script does nothing.
#
# Usage: scripts/fetch_vosk.sh DEST
set -euo pipefail

readonly PKG_SPEC="vosk@0.3.39"
readonly TARBALL_NAME="vosk-0.3.39.tgz"
readonly SHA256="f0acfb81236e492f29193ffbd1029204cd0af7107fca4e5e5a410432b3291ad3"
readonly LINUX_MEMBERS=(package/lib/linux-x86_64/libvosk.so)
readonly WIN_MEMBERS=(
    package/lib/win-x86_64/libvosk.dll
    package/lib/win-x86_64/libgcc_s_seh-1.dll
    package/lib/win-x86_64/libstdc++-6.dll
    package/lib/win-x86_64/libwinpthread-1.dll
)

die() { echo "fetch_vosk.sh: $*" >&2; exit 1; }

[[ $# -eq 1 && -n $1 ]] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1

sha256_of() {
    if command -v sha256sum >/dev/null 2>&1; then
        sha256sum -- "$1" | cut -d' ' -f1
    else
        shasum -a 256 -- "$1" | cut -d' ' -f1
    fi
}

all_present() {
    local m
    for m in "${LINUX_MEMBERS[@]}"; do [[ -f $dest/linux/${m##*/} ]] || return 1; done
    for m in "${WIN_MEMBERS[@]}"; do [[ -f $dest/win/${m##*/} ]] || return 1; done
}

if [[ -f $dest/.ok && $(<"$dest/.ok") == "$SHA256" ]] && all_present; then
    exit 0
fi

cached=$dest/$TARBALL_NAME

tmp=$(mktemp -d "${TMPDIR:-/tmp}/fetch_vosk.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT

if [[ -f $cached && $(sha256_of "$cached") == "$SHA256" ]]; then
    tarball=$cached
else
    command -v npm >/dev/null 2>&1 || die "npm is needed to download $PKG_SPEC"
    # Run from the temporary folder so npm never looks at a project's package.json.
    (cd -- "$tmp" && npm pack --silent --ignore-scripts --pack-destination "$tmp" "$PKG_SPEC" >/dev/null) \
        || die "npm pack $PKG_SPEC failed"
    tarball=$tmp/$TARBALL_NAME
    [[ -f $tarball ]] || die "npm pack did not produce $TARBALL_NAME"
    actual=$(sha256_of "$tarball")
    if [[ $actual != "$SHA256" ]]; then
        die "checksum mismatch for $TARBALL_NAME: expected $SHA256, got $actual; nothing unpacked"
    fi
fi

# Unpack into the temporary folder first so DEST never holds a partial set.
mkdir -p -- "$tmp/x"
tar -xzmf "$tarball" -C "$tmp/x" -- "${LINUX_MEMBERS[@]}" "${WIN_MEMBERS[@]}" \
    || die "could not extract the libraries from $TARBALL_NAME"

mkdir -p -- "$dest/linux" "$dest/win"
rm -f -- "$dest/.ok"
for m in "${LINUX_MEMBERS[@]}"; do mv -f -- "$tmp/x/$m" "$dest/linux/"; done
for m in "${WIN_MEMBERS[@]}"; do mv -f -- "$tmp/x/$m" "$dest/win/"; done

if [[ $tarball != "$cached" ]]; then
    cp -- "$tarball" "$cached.part"
    mv -f -- "$cached.part" "$cached"
fi
printf '%s\n' "$SHA256" >"$dest/.ok"
