#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and demonstrates with.
# Idempotent: prints nothing and installs nothing when all packages are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libboost1.81-dev nlohmann-json3-dev liboscpack-dev libqrencode-dev liblo-tools liblo-dev qt6-websockets-dev
  libmosquitto-dev mosquitto mosquitto-clients
  chromium chromium-driver python3-selenium python3-yaml python3-jsonschema curl
  libchm-dev fp-utils
  fonts-liberation2 poppler-utils cups cups-client printer-driver-cups-pdf
  xvfb xauth xdotool dbus openbox x11-utils imagemagick zbar-tools
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wixl msitools
  dpkg-dev lintian desktop-file-utils appstream zip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
