#!/usr/bin/env bash
# Builds Standlift for 64-bit Windows on this Linux machine and gathers a folder that runs on
# Windows as it stands, and a zip of it:
#   dist/Standlift-<version>-win64/      Standlift.exe, Standlift.chm, the DLLs, data/, README.txt
#   dist/Standlift-<version>-win64.zip
# Steps: the Debian packages (bootstrap), Qt for MinGW-w64 (scripts/qt-windows.sh, once per
# machine), the pictures and the help file from the Linux build in build/ (they need tools
# that run here), then the MinGW project in windows/ into build-windows/ (the program, the
# stand-in teleprompter and the Windows test programs) and Dirprobe's Windows builds.
#   LECTERNA_QT_WINDOWS   Qt for MinGW-w64 (default /opt/lecterna/qt6-mingw64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qt=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
host=${BUILD_DIR:-$root/build}
win=$root/build-windows
say() { echo "build-windows: $(date +%T) $*"; }

"$root/scripts/bootstrap.sh"
LECTERNA_QT_WINDOWS=$qt "$root/scripts/qt-windows.sh"

say "pictures, help file and Dirprobe for Windows from the Linux build in $host"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$host" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$host" --parallel "$(nproc)" --target lecterna_program_art standlift_help \
  dirprobe_win_x86_64 dirprobe_win_i686

say "Standlift for Windows into $win"
cmake -S "$root/windows" -B "$win" -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DLECTERNA_QT_WINDOWS="$qt" \
  -DLECTERNA_HOST_ART="$host/standlift/ui/art/png" \
  -DLECTERNA_HOST_HELP="$host/standlift/Standlift.chm" >/dev/null
cmake --build "$win" --parallel "$(nproc)"

version=$(sed -n 's/^project(Lecterna VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=Standlift-$version-win64
out=$root/dist/$name
rm -rf "$out" "$out.zip"
cmake --install "$win" --prefix "$out" --strip >/dev/null
cp "$host/dirprobe/win-x86_64/Dirprobe.exe" "$out/"
(cd "$root/dist" && zip -qr "$name.zip" "$name")
say "done: $out ($(du -sh "$out" | cut -f1)), $out.zip ($(du -sh "$out.zip" | cut -f1))"
