#!/usr/bin/env bash
# The remote control's libraries for 64-bit Windows (MinGW-w64), from Debian's own sources, once
# per machine, into the Windows Qt's folder beside qtbase (scripts/lib/qt-windows.sh, which runs
# this after it). Each library has its own stamp there; a second run with the same versions does
# nothing, and a fresh qtbase install (which empties the folder) builds them again.
#
#   libqrencode  the QR code of the remote's address in its window: a static library, so
#                nothing more is deployed. Under a minute on two busy cores.
#
#   LECTERNA_QT_WINDOWS   install folder  (default /opt/lecterna/qt6-mingw64)
#   LECTERNA_REMOTE_WORK  source and build trees (default /var/tmp/lecterna-remote-mingw64)
#   LECTERNA_QT_JOBS      parallel build jobs (default: number of cores)
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
work=${LECTERNA_REMOTE_WORK:-/var/tmp/lecterna-remote-mingw64}
jobs=${LECTERNA_QT_JOBS:-$(nproc)}
say() { echo "windows-remote-deps: $(date +%T) $*"; }

[ -d "$prefix/lib/cmake/Qt6" ] || {
  echo "windows-remote-deps: no Qt for MinGW-w64 in $prefix (scripts/lib/qt-windows.sh builds it)" >&2
  exit 1
}
mkdir -p "$work/toolchain"
for f in mingw-w64-x86_64.cmake mingw-w64-common.cmake; do
  cmp -s "$repo/cmake/$f" "$work/toolchain/$f" 2>/dev/null || cp "$repo/cmake/$f" "$work/toolchain/$f"
done
toolchain="$work/toolchain/mingw-w64-x86_64.cmake"

# Unpacks Debian's source of a package at the version Debian has for the host into $work and
# prints its folder. Only the upstream tarball is needed: Debian's changes are to its packaging.
debian_source() {
  local package=$1 version upstream
  version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | head -1)
  [ -n "$version" ] || {
    echo "windows-remote-deps: apt knows no source package $package (no deb-src entry?)" >&2
    return 1
  }
  upstream=${version#*:}
  upstream=${upstream%-*}
  local dir="$work/$package-$upstream"
  if [ ! -d "$dir" ]; then
    (cd "$work" && apt-get source --download-only "$package=$version" >"$work/$package-fetch.log" 2>&1) || true
    local orig
    orig=$(ls "$work/${package}_$upstream.orig.tar."* 2>/dev/null | head -1)
    [ -n "$orig" ] || {
      echo "windows-remote-deps: Debian's archive did not give ${package}_$upstream.orig.tar.*:" >&2
      tail -3 "$work/$package-fetch.log" >&2
      return 1
    }
    mkdir -p "$dir.tmp"
    tar -xf "$orig" -C "$dir.tmp" --strip-components=1
    mv "$dir.tmp" "$dir"
  fi
  echo "$version $dir"
}

# libqrencode: its own CMake build, the library only (no tools, no PNG).
qrencode_stamp="$prefix/lecterna-qrencode-version"
read -r qrencode_version qrencode_src < <(debian_source qrencode)
if [ -f "$qrencode_stamp" ] && [ "$(cat "$qrencode_stamp")" = "$qrencode_version" ]; then
  say "libqrencode $qrencode_version already in $prefix"
else
  t0=$(date +%s)
  rm -rf "$work/qrencode-build"
  cmake -S "$qrencode_src" -B "$work/qrencode-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DWITH_TOOLS=NO -DWITH_TESTS=NO -DWITHOUT_PNG=YES \
    >"$work/qrencode-configure.log" 2>&1 || {
    tail -20 "$work/qrencode-configure.log" >&2
    exit 1
  }
  cmake --build "$work/qrencode-build" --parallel "$jobs" >"$work/qrencode-build.log" 2>&1 || {
    tail -20 "$work/qrencode-build.log" >&2
    exit 1
  }
  cmake --install "$work/qrencode-build" >"$work/qrencode-install.log" 2>&1
  echo "$qrencode_version" >"$qrencode_stamp"
  say "libqrencode $qrencode_version built and installed in $(($(date +%s) - t0)) s"
fi
