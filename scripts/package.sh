#!/usr/bin/env bash
# Builds the Debian package lecterna_<version>-1_<arch>.deb into dist/ (or $OUT_DIR) and
# prints its path.
#   scripts/package.sh               from a clean checkout: a Release build with the
#                                    distribution's hardening flags, no tests or benchmarks,
#                                    in build-package/ (or $BUILD_DIR)
#   scripts/package.sh --from DIR    package an existing, configured build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
out=${OUT_DIR:-$root/dist}

if [ "${1:-}" = --from ]; then
  [ $# -eq 2 ] || { echo "usage: scripts/package.sh [--from BUILD_DIR]" >&2; exit 2; }
  build=$(cd "$2" && pwd)
else
  [ $# -eq 0 ] || { echo "usage: scripts/package.sh [--from BUILD_DIR]" >&2; exit 2; }
  build=${BUILD_DIR:-$root/build-package}
  # CMake reads CXXFLAGS and LDFLAGS, not CPPFLAGS, at its first configure.
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLECTERNA_TESTS=OFF \
    -DLECTERNA_BENCH=OFF -DDIRPROBE_WINDOWS=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"

staging=$(mktemp -d "${TMPDIR:-/tmp}/lecterna-cpack.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$staging" >"$staging/cpack.log" 2>&1 || {
  cat "$staging/cpack.log" >&2
  exit 1
}
mkdir -p "$out"
for deb in "$staging"/*.deb; do
  mv "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done
