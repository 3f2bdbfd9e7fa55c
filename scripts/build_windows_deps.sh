#!/usr/bin/env bash
# Builds the Windows x86-64 libraries the Windows program is linked against,
# from Debian's source packages, cross-compiled with mingw-w64 (posix threads):
#   - qtbase 6.4.2: Core, Gui, Widgets, Test (shared, Release) with the
#     windows, minimal and offscreen platform plugins and the Windows style;
#   - QtSvg: Svg, SvgWidgets, the SVG icon engine and image format plugins;
#   - PortAudio 19.6 (MME, WASAPI, WDM-KS): libportaudio.dll.
# Everything is installed into one prefix in a cache folder outside the
# checkout, keyed by a hash over this script, the toolchain file, the patches
# and the installed versions of the packages that take part in the build. A
# run that finds a finished prefix builds nothing.
#
# Usage: build_windows_deps.sh [--jobs N] [--verbose]
#        build_windows_deps.sh --print-prefix
# The prefix is printed as the last line on stdout; progress goes to stderr.
# --print-prefix prints the prefix without building and exits 0 if it is
# built, 1 if not. Build against it with
#   -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/Qt6/qt.toolchain.cmake
#
# Environment: MURVELA_WINDOWS_DEPS_CACHE (cache folder, default
# $XDG_CACHE_HOME/murvela/windows-deps), TMPDIR (build trees, removed after).
# Runs as any user once the build packages are installed; as root it installs
# missing ones with apt-get. Fetching sources needs the network.
set -euo pipefail

# Pinned source packages. qt6-svg 6.4.2-2 (Debian 12) is listed but its
# tarballs are no longer served, so QtSvg comes from Debian 13, made to build
# against qtbase 6.4.2 by the qtsvg-*.patch files.
qtbase_pkg=qt6-base   qtbase_ver=6.4.2+dfsg-10 qtbase_suite=bookworm
qtsvg_pkg=qt6-svg     qtsvg_ver=6.8.2-3        qtsvg_suite=trixie
pa_pkg=portaudio19    pa_ver=19.6.0-1.2        pa_suite=bookworm

# Debian packages whose versions go into the cache key: the host Qt tools
# (moc, rcc, uic and their CMake packages), the cross compilers, binutils,
# the mingw-w64 headers and import libraries, CMake and Ninja.
key_packages=(qt6-base-dev-tools qt6-base-dev gcc-mingw-w64-x86-64-posix
              g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
              mingw-w64-x86-64-dev cmake ninja-build)
# Further packages the build needs.
tool_packages=(dpkg-dev xz-utils patch perl)

host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake
machine_sources=/etc/apt/sources.list.d/debian.sources
marker=.murvela-complete

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
self="$here/$(basename "${BASH_SOURCE[0]}")"
deps_dir="$here/windows-deps"
toolchain_src="$deps_dir/mingw-w64.cmake"

log() { echo "build_windows_deps: $*" >&2; }
die() { log "error: $*"; exit 1; }

usage() { sed -n '/^# Usage:/,/^# missing ones/p' "$self" | sed 's/^# \{0,1\}//' >&2; }

jobs="$(nproc)"
verbose=0
print_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --print-prefix) print_only=1 ;;
    -j|--jobs) [ $# -ge 2 ] || die "$1 needs a number"; jobs="$2"; shift ;;
    -j*) jobs="${1#-j}" ;;
    --jobs=*) jobs="${1#--jobs=}" ;;
    -v|--verbose) verbose=1 ;;
    -h|--help) usage; exit 0 ;;
    *) usage; die "unknown argument: $1" ;;
  esac
  shift
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "--jobs needs a positive number, not '$jobs'"

[ -f "$toolchain_src" ] || die "missing $toolchain_src"
shopt -s nullglob
patches=("$deps_dir"/patches/*.patch)
shopt -u nullglob
[ ${#patches[@]} -gt 0 ] || die "no patches in $deps_dir/patches"

installed_version() { dpkg-query -W -f='${Status} ${Version}\n' "$1" 2>/dev/null |
                      sed -n 's/^install ok installed //p'; }

# --- Build packages -----------------------------------------------------------
missing=()
for p in "${key_packages[@]}" "${tool_packages[@]}"; do
  [ -n "$(installed_version "$p")" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$print_only" = 0 ] || die "packages not installed: ${missing[*]}"
  [ "$(id -u)" = 0 ] || die "packages not installed: ${missing[*]} (run as root to install them)"
  log "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2 || die "apt-get install failed"
fi
for c in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix \
         x86_64-w64-mingw32-windres cmake ninja dpkg-source patch perl flock; do
  command -v "$c" >/dev/null || die "command not found: $c"
done
[ -x /usr/lib/qt6/libexec/moc ] || die "the host Qt tools (/usr/lib/qt6/libexec/moc) are missing"
[ -f "$host_cmake_dir/Qt6CoreTools/Qt6CoreToolsConfig.cmake" ] ||
  die "the host Qt tools' CMake package is missing from $host_cmake_dir"
host_qt="$(installed_version qt6-base-dev-tools)"
[ "${host_qt%%+*}" = "${qtbase_ver%%+*}" ] ||
  die "the host Qt tools are $host_qt; they must be the same Qt version as $qtbase_pkg $qtbase_ver"

# --- Cache key and prefix -------------------------------------------------------
key="$(
  {
    echo "$qtbase_pkg=$qtbase_ver $qtsvg_pkg=$qtsvg_ver $pa_pkg=$pa_ver"
    for p in "${key_packages[@]}"; do echo "$p=$(installed_version "$p")"; done
    for f in "$self" "$toolchain_src" "${patches[@]}"; do
      echo "${f#"$here"/}"; sha256sum < "$f"
    done
  } | sha256sum | cut -c1-16
)"
cache_root="${MURVELA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/murvela/windows-deps}"
case "$cache_root" in /*) ;; *) cache_root="$PWD/$cache_root" ;; esac
prefix="$cache_root/$key"

if [ "$print_only" = 1 ]; then
  echo "$prefix"
  [ -f "$prefix/$marker" ]
  exit
fi

mkdir -p "$cache_root" || die "cannot create the cache folder $cache_root"
exec 9>"$cache_root/.lock" || die "cannot open the lock file $cache_root/.lock"
if ! flock -n 9; then
  log "another build holds $cache_root/.lock; waiting"
  flock 9
fi

if [ -f "$prefix/$marker" ]; then
  log "up to date: $prefix"
  echo "$prefix"
  exit 0
fi

start=$(date +%s)
if [ -e "$prefix" ]; then
  log "removing the unfinished prefix $prefix"
  rm -rf "$prefix"
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/murvela-windows-deps.XXXXXX")"
done_ok=0
cleanup() {
  [ "$done_ok" = 1 ] || rm -rf "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$prefix" "$work/logs"

# Runs a step with its output in a log; on failure shows the log's end and
# keeps a copy beside the cache.
step() {
  local name="$1"; shift
  local logfile="$work/logs/$name.log"
  log "$name"
  if [ "$verbose" = 1 ]; then
    "$@" 9>&- 2>&1 | tee "$logfile" >&2 && return 0
  else
    "$@" 9>&- >"$logfile" 2>&1 && return 0
  fi
  tail -n 40 "$logfile" >&2
  cp "$logfile" "$cache_root/$key.$name.failed.log" 2>/dev/null || true
  die "$name failed; full log: $cache_root/$key.$name.failed.log"
}

# --- Sources --------------------------------------------------------------------
# A private apt configuration with deb-src entries for the same archive and the
# same keyring as the machine's own entry; the machine's apt state is left
# alone. apt checks the Release signatures and the hashes of the .dsc files and
# tarballs.
[ -r "$machine_sources" ] || die "cannot read the machine's apt entry $machine_sources"
# Prints the first URI of the enabled "deb" stanza for Debian 12, then its
# Signed-By field as written (a keyring path or an inline key).
entry="$(awk '
  BEGIN { RS = ""; FS = "\n" }
  {
    types = ""; uris = ""; suites = ""; enabled = "yes"; signed = ""; key = ""
    for (i = 1; i <= NF; i++) {
      line = $i
      if (line ~ /^#/) continue
      if (line ~ /^[ \t]/) { if (key == "signed-by") signed = signed "\n" line; continue }
      colon = index(line, ":"); if (colon == 0) continue
      key = tolower(substr(line, 1, colon - 1))
      value = substr(line, colon + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (key == "types") types = value
      else if (key == "uris") uris = value
      else if (key == "suites") suites = value
      else if (key == "enabled") enabled = tolower(value)
      else if (key == "signed-by") signed = "Signed-By: " value
    }
    if (enabled == "no" || (" " types " ") !~ / deb / || (" " suites " ") !~ / bookworm /) next
    split(uris, u, /[ \t]+/)
    print u[1]; if (signed != "") print signed
    exit
  }' "$machine_sources")"
uri="$(head -n 1 <<<"$entry")"
signed_by="$(tail -n +2 <<<"$entry")"
[ -n "$uri" ] || die "no enabled 'deb' entry for bookworm in $machine_sources"

apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
: > "$apt_dir/status"
for suite in $(printf '%s\n' "$qtbase_suite" "$qtsvg_suite" "$pa_suite" | sort -u); do
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$suite"
  [ -z "$signed_by" ] || printf '%s\n' "$signed_by"
  echo
done > "$apt_dir/deb-src.sources"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/deb-src.sources"
          -o Dir::Etc::SourceParts=/nonexistent
          -o Dir::Etc::Preferences=/nonexistent
          -o Dir::Etc::PreferencesParts=/nonexistent
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::State::status=$apt_dir/status"
          -o "Dir::Cache=$apt_dir/cache"
          -o APT::Get::List-Cleanup=0
          -o Acquire::Languages=none)
# As root apt downloads as the _apt user, which needs to write where it saves.
if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
  chown _apt "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
fi
step "apt-update" apt-get "${apt_opts[@]}" update
in_dir() { (cd "$1" && shift && "$@"); }
step "apt-source" in_dir "$work/src" apt-get "${apt_opts[@]}" source "$qtbase_pkg=$qtbase_ver" "$qtsvg_pkg=$qtsvg_ver" "$pa_pkg=$pa_ver"

qtbase_src="$work/src/$qtbase_pkg-${qtbase_ver%-*}"
qtsvg_src="$work/src/$qtsvg_pkg-${qtsvg_ver%-*}"
pa_src="$work/src/$pa_pkg-${pa_ver%-*}"
for d in "$qtbase_src" "$qtsvg_src" "$pa_src"; do
  [ -d "$d" ] || die "apt-get source did not unpack $d"
done

apply_patches() {  # source folder, patch name prefix
  local p n=0
  for p in "${patches[@]}"; do
    case "$(basename "$p")" in "$2"-*) ;; *) continue ;; esac
    patch -d "$1" -p1 --forward --batch --quiet < "$p" >&2 ||
      die "$(basename "$p") does not apply to $1"
    n=$((n + 1))
  done
  [ "$n" -gt 0 ] || die "no $2-*.patch files"
}
apply_patches "$qtsvg_src" qtsvg
apply_patches "$pa_src" portaudio

# The toolchain file lives in the prefix, where qt.toolchain.cmake refers to it.
mkdir -p "$prefix/lib/cmake"
toolchain="$prefix/lib/cmake/mingw-w64-toolchain.cmake"
cp "$toolchain_src" "$toolchain"

# --- qtbase ---------------------------------------------------------------------
# Switches marked "needed" fail the build when left at their default:
#   tabletevent: the +dfsg tarball lacks the wintab headers it includes;
#   opengl: dynamic OpenGL does not compile here;
#   directwrite3: with direct2d off, qwindows.dll fails to link.
# The rest keep it small and independent of what the mingw sysroot holds:
# every third-party library is Qt's bundled copy, and pkg-config stays off so
# no host .pc file is taken for a Windows one.
qtbase_build="$work/build/qtbase"
step "qtbase-configure" cmake -S "$qtbase_src" -B "$qtbase_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON \
  -DFEATURE_style_windows=ON -DFEATURE_style_windowsvista=ON \
  -DFEATURE_tabletevent=OFF \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF \
  -DFEATURE_directwrite3=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF \
  -DFEATURE_direct2d=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_system_libb2=OFF -DFEATURE_system_textmarkdownreader=OFF \
  -DFEATURE_pkg_config=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
step "qtbase-build" cmake --build "$qtbase_build" --parallel "$jobs"
step "qtbase-install" cmake --install "$qtbase_build" --strip

qt_toolchain="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
[ -f "$qt_toolchain" ] || die "qtbase installed no $qt_toolchain"

# --- QtSvg ----------------------------------------------------------------------
qtsvg_build="$work/build/qtsvg"
step "qtsvg-configure" cmake -S "$qtsvg_src" -B "$qtsvg_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
step "qtsvg-build" cmake --build "$qtsvg_build" --parallel "$jobs"
step "qtsvg-install" cmake --install "$qtsvg_build" --strip

# --- PortAudio --------------------------------------------------------------------
pa_build="$work/build/portaudio"
step "portaudio-configure" cmake -S "$pa_src" -B "$pa_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DPA_USE_WMME=ON -DPA_USE_WASAPI=ON -DPA_USE_WDMKS=ON \
  -DPA_USE_DS=OFF -DPA_USE_ASIO=OFF
step "portaudio-build" cmake --build "$pa_build" --parallel "$jobs" --target portaudio
step "portaudio-install" cmake --install "$pa_build" --strip

# --- Check and mark -----------------------------------------------------------------
expected=(bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll
          bin/Qt6Svg.dll bin/Qt6SvgWidgets.dll
          plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll
          plugins/platforms/qminimal.dll
          plugins/styles/qwindowsvistastyle.dll
          plugins/iconengines/qsvgicon.dll plugins/imageformats/qsvg.dll
          lib/cmake/Qt6/Qt6Config.cmake lib/cmake/Qt6Svg/Qt6SvgConfig.cmake
          bin/libportaudio.dll lib/libportaudio.dll.a include/portaudio.h
          include/pa_win_wasapi.h)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || die "the build did not install $f"
done
pa_exports="$(x86_64-w64-mingw32-objdump -p "$prefix/bin/libportaudio.dll")"
grep -q PaWasapi_ <<<"$pa_exports" || die "libportaudio.dll was built without WASAPI"

{
  echo "# Windows libraries for Murvela, built by scripts/build_windows_deps.sh"
  echo "key $key"
  echo "sources $qtbase_pkg=$qtbase_ver $qtsvg_pkg=$qtsvg_ver $pa_pkg=$pa_ver"
  for p in "${key_packages[@]}"; do echo "package $p=$(installed_version "$p")"; done
  echo "toolchain $toolchain"
  echo "qt-toolchain $qt_toolchain"
  echo "host-path /usr"
  echo "host-cmake-dir $host_cmake_dir"
  (cd "$work/src" && sha256sum ./*.dsc) | sed 's/^/dsc /'
} > "$prefix/murvela-windows-deps.txt"
date -u +%Y-%m-%dT%H:%M:%SZ > "$prefix/$marker"
done_ok=1
log "built in $(( $(date +%s) - start )) s: $prefix"
echo "$prefix"
