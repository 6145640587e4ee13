#!/usr/bin/env bash
# Builds Standlift for 64-bit Windows on this Linux machine and gathers a folder that runs on
# Windows as it stands, a zip of it, and an installer:
#   dist/Standlift-<version>-win64/      Standlift.exe, Standlift.chm, the DLLs, Dirprobe.exe
#                                        (32-bit), data/, README.txt
#   dist/Standlift-<version>-win64.zip
#   dist/Lecterna-<version>-x64.msi      the same files installed, with the data folder
# Steps: the Debian packages (bootstrap), Qt for MinGW-w64 (scripts/lib/qt-windows.sh) and the
# remote's libraries (scripts/lib/remote-windows.sh), each once per machine, then the tree build-windows/ with LECTERNA_WINDOWS on: the pictures and the help
# file (tools that run here), Dirprobe's Windows builds and the MinGW project in windows/,
# deployed into build-windows/windows-deploy/; the MSI is made from that folder by wixl.
#   WINDOWS_BUILD_DIR     the tree (default build-windows; build/ is never touched)
#   LECTERNA_QT_WINDOWS   Qt for MinGW-w64 (default /opt/lecterna/qt6-mingw64)
#   LECTERNA_REMOTE_WINDOWS  the remote's libraries for MinGW-w64 (default /opt/lecterna/remote-mingw64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qt=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
remote=${LECTERNA_REMOTE_WINDOWS:-/opt/lecterna/remote-mingw64}
build=${WINDOWS_BUILD_DIR:-$root/build-windows}
say() { echo "build-windows: $(date +%T) $*"; }

"$root/scripts/bootstrap.sh"
LECTERNA_QT_WINDOWS=$qt "$root/scripts/lib/qt-windows.sh"
LECTERNA_REMOTE_WINDOWS=$remote "$root/scripts/lib/remote-windows.sh"

# Before this tree held the host build, build-windows/ was the MinGW project itself.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  say "$build holds another project's build; starting it afresh"
  rm -rf "$build"
fi
say "Standlift for Windows in $build"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DLECTERNA_WERROR=ON -DLECTERNA_WINDOWS=ON \
  -DLECTERNA_QT_WINDOWS="$qt" -DLECTERNA_REMOTE_WINDOWS="$remote" -DLECTERNA_WINDOWS_JOBS="$(nproc)" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target standlift_windows
deployed=$build/windows-deploy
[ -f "$deployed/Standlift.exe" ] || { echo "build-windows: no Standlift.exe in $deployed" >&2; exit 1; }

version=$(sed -n 's/^project(Lecterna VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=Standlift-$version-win64
out=$root/dist/$name
msi=$root/dist/Lecterna-$version-x64.msi
rm -rf "$out" "$out.zip" "$msi"
mkdir -p "$root/dist"
cp -a "$deployed" "$out"
(cd "$root/dist" && zip -qr "$name.zip" "$name")
"$root/scripts/lib/windows-msi.sh" "$deployed" "$msi"
say "done: $out ($(du -sh "$out" | cut -f1)), $out.zip ($(du -sh "$out.zip" | cut -f1)), $msi ($(du -sh "$msi" | cut -f1))"
