#!/usr/bin/env bash
# Writes the third-party notices a shipped Lecterna carries into <folder>: NOTICES.txt, which
# names each library linked or compiled in with its licence and where its source can be had,
# and each library's licence as its Debian package states it (/usr/share/doc/<package>/
# copyright, the common licence texts it refers to). The texts come from the machine's own
# packages, so they match the libraries built against.
#
# usage: third-party-notices.sh <folder> linux|windows
set -euo pipefail
out=$1
kind=$2
mkdir -p "$out"

# component|Debian package whose copyright file holds its licence|licence|how it is used
linux_rows=(
  "Qt 6 (Core, Gui, Widgets, PrintSupport, DBus, Network)|libqt6core6|LGPL-3|shared libraries of the system"
  "Boost (Asio, Beast)|libboost1.81-dev|BSL-1.0|headers compiled into the program"
  "oscpack|liboscpack1|Expat (MIT)|shared library of the system"
  "nlohmann/json|nlohmann-json3-dev|Expat (MIT)|headers compiled into the program"
  "libqrencode|libqrencode4|LGPL-2.1+|shared library of the system"
  "chmlib|libchm1|LGPL-2.1+|shared library of the system"
  "Mosquitto client library (libmosquitto)|libmosquitto1|EPL-2.0 or EDL-1.0 (BSD-3-Clause)|shared library of the system"
)
windows_rows=(
  "Qt 6 (Core, Gui, Widgets, PrintSupport, Network, Svg)|libqt6core6|LGPL-3|DLLs beside the program, built from Debian's qt6-base source"
  "Boost (Asio, Beast)|libboost1.81-dev|BSL-1.0|headers compiled into the program"
  "oscpack|liboscpack1|Expat (MIT)|built from Debian's oscpack source"
  "nlohmann/json|nlohmann-json3-dev|Expat (MIT)|headers compiled into the program"
  "libqrencode|libqrencode4|LGPL-2.1+|DLL beside the program, built from Debian's qrencode source"
  "Mosquitto client library (libmosquitto)|libmosquitto1|EPL-2.0 or EDL-1.0 (BSD-3-Clause)|DLL beside the program, built from Debian's mosquitto source"
  "MinGW-w64 runtime|mingw-w64-x86-64-dev|ZPL-2.1, MIT and public domain|compiled and linked into the program"
  "GCC runtime (libstdc++, libgcc, winpthreads)|gcc-mingw-w64-base|GPL-3+ with the GCC Runtime Library Exception|DLLs beside the program"
)
if [ "$kind" = windows ]; then rows=("${windows_rows[@]}"); else rows=("${linux_rows[@]}"); fi

{
  echo "Lecterna: third-party notices"
  echo
  echo "Lecterna is proprietary. It uses the libraries below under their own licences; each"
  echo "licence's full text is in the file named after its Debian package in this folder."
  echo
  for row in "${rows[@]}"; do
    IFS='|' read -r name package licence use <<<"$row"
    printf -- '- %s\n  licence: %s\n  use: %s\n  text: %s.copyright\n' "$name" "$licence" "$use" "$package"
  done
  if [ "$kind" = windows ]; then
    version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)
    echo
    echo "The source of the Qt libraries shipped: Debian's qt6-base $version, from"
    echo "https://deb.debian.org/debian/pool/main/q/qt6-base/ (apt-get source qt6-base=$version),"
    echo "built unchanged for MinGW-w64 by scripts/lib/qt-windows.sh. Under the LGPL you may replace"
    echo "those DLLs with your own build of the same Qt; on request we give the build script."
    echo "The same applies to libqrencode (Debian's qrencode source) and libmosquitto (Debian's"
    echo "mosquitto source), both built by scripts/lib/remote-windows.sh."
  fi
} >"$out/NOTICES.txt"

for row in "${rows[@]}"; do
  IFS='|' read -r _ package _ _ <<<"$row"
  source=/usr/share/doc/$package/copyright
  [ -f "$source" ] || { echo "third-party-notices: $source is missing (is $package installed?)" >&2; exit 1; }
  cp "$source" "$out/$package.copyright"
done
# The common texts the copyright files refer to.
for text in LGPL-2.1 LGPL-3 GPL-3; do
  cp "/usr/share/common-licenses/$text" "$out/$text.txt"
done
