#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64) from Debian's own qt6-base source, once per machine.
#
# Debian packages no Windows Qt, but the qtbase source it ships cross-compiles against the
# installed host Qt (its moc, rcc and uic run on Linux). The result goes to a fixed folder and is
# reused: a second run with the same version finds the stamp file and does nothing.
#
#   LECTERNA_QT_WINDOWS   install folder  (default /opt/lecterna/qt6-mingw64)
#   LECTERNA_QT_WORK      source and build tree (default /var/tmp/lecterna-qt6-mingw64)
#   LECTERNA_QT_JOBS      parallel build jobs (default: number of cores)
#
# Needs root (or sudo) for apt only when the machine has no deb-src entry yet.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
work=${LECTERNA_QT_WORK:-/var/tmp/lecterna-qt6-mingw64}
jobs=${LECTERNA_QT_JOBS:-$(nproc)}

# The Windows Qt must be the same version as the host Qt whose tools it borrows.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
stamp="$prefix/lecterna-qt-version"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$host_version" ]; then
  echo "qt-windows: Qt $host_version for MinGW-w64 already in $prefix"
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

say() { echo "qt-windows: $(date +%T) $*"; }
start=$(date +%s)

# Source packages need a deb-src line; bookworm's default deb822 file only lists binaries.
if ! apt-get source --print-uris "qt6-base=$host_version" >/dev/null 2>&1; then
  say "adding a deb-src entry for the Debian archive"
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/lecterna-debian-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${sudo_cmd[@]}" apt-get update -qq
fi

mkdir -p "$work"
cd "$work"
upstream=${host_version%%+*}
upstream=${upstream%%-*}
src="$work/qt6-base-$upstream+dfsg"
if [ ! -f "$src/CMakeLists.txt" ]; then
  say "fetching qt6-base $host_version source"
  # --download-only + dpkg-source: no root needed, and no build-dependency check.
  apt-get source --download-only "qt6-base=$host_version" >/dev/null
  dpkg-source -x "qt6-base_${host_version}.dsc" "$src" >/dev/null
fi
[ -f "$src/CMakeLists.txt" ] || {
  echo "qt-windows: no qtbase source in $src" >&2
  exit 1
}

build="$work/build"
# The build tree records its toolchain file's path; a copy in the work folder keeps a resumed build
# working when the checkout that started it has moved or gone.
mkdir -p "$work/toolchain"
for f in mingw-w64-x86_64.cmake mingw-w64-common.cmake; do
  cmp -s "$repo/cmake/$f" "$work/toolchain/$f" 2>/dev/null || cp "$repo/cmake/$f" "$work/toolchain/$f"
done
toolchain="$work/toolchain/mingw-w64-x86_64.cmake"
t0=$(date +%s)
# A build that was cut short (machine stopped, session ended) goes on where it stopped.
if [ -f "$build/build.ninja" ] && [ -f "$build/lecterna-configured" ]; then
  say "resuming the build in $build"
else
  rm -rf "$build"
  mkdir -p "$build"
  say "configuring into $build"
  # Bundled third-party libraries: the MinGW sysroot has none of them. Tablet events off: the Debian
  # source drops the Wintab header. Direct2D stays at its default: turning it off breaks the link of
  # the Windows platform plugin and print support in this version.
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_printsupport=ON -DFEATURE_testlib=ON \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
    >"$work/configure.log" 2>&1 || {
    tail -40 "$work/configure.log" >&2
    exit 1
  }
  touch "$build/lecterna-configured"
fi
t1=$(date +%s)
say "configured in $((t1 - t0)) s; building with $jobs jobs"
cmake --build "$build" --parallel "$jobs" >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log" >&2
  exit 1
}
t2=$(date +%s)
say "built in $((t2 - t1)) s; installing into $prefix"
rm -rf "$prefix"
cmake --install "$build" >"$work/install.log" 2>&1
echo "$host_version" >"$stamp"
say "done in $(($(date +%s) - start)) s, $(du -sh "$prefix" | cut -f1) installed"
