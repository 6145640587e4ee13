#!/usr/bin/env bash
# Builds the remote control's network libraries for 64-bit Windows (MinGW-w64) from Debian's own
# sources, once per machine, into one folder:
#   include/boost, include/nlohmann   copies of Debian's headers (Asio, Beast and the JSON library
#                                     are header-only); a copy of their own, so the cross compiler
#                                     gets -isystem <prefix>/include and never all of /usr/include
#   lib/liboscpack.a                  oscpack's OSC codec (its osc/ part; no sockets), headers in
#                                     include/oscpack/osc as on Linux
#   bin/libqrencode.dll               libqrencode (LGPL: it ships as a DLL), lib/libqrencode.dll.a,
#                                     include/qrencode.h
#   bin/libmosquitto.dll              the MQTT client library, lib/libmosquitto.dll.a,
#                                     include/mosquitto.h and mqtt_protocol.h
#   share/doc/<name>/                 each library's copyright and licence texts
# The sources are the Debian versions the Linux build links (the installed -dev packages), so
# both builds run the same code. Before the folder is put in place, small programs built both
# ways (natively against the Linux libraries, and for Windows run under Wine) must print the same
# lines, and each DLL may import only Windows' own DLLs and the MinGW runtime. A second run with
# the same versions finds the stamp file and does nothing.
#
#   LECTERNA_REMOTE_WINDOWS   install folder  (default /opt/lecterna/remote-mingw64)
#   LECTERNA_REMOTE_WORK      source and build tree (default /var/tmp/lecterna-remote-mingw64)
#   LECTERNA_REMOTE_JOBS      parallel build jobs (default: number of cores)
#   LECTERNA_WINE             wine64 for the checks (default /usr/lib/wine/wine64)
#
# Needs root (or sudo) for apt only when the machine has no deb-src entry yet.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(realpath -m "${LECTERNA_REMOTE_WINDOWS:-/opt/lecterna/remote-mingw64}")
work=$(realpath -m "${LECTERNA_REMOTE_WORK:-/var/tmp/lecterna-remote-mingw64}")
jobs=${LECTERNA_REMOTE_JOBS:-$(nproc)}
wine=${LECTERNA_WINE:-/usr/lib/wine/wine64}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "remote-windows: LECTERNA_REMOTE_JOBS must be a count, not '$jobs'" >&2; exit 1; }
patches="$repo/scripts/lib/patches"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
cxx=$triple-g++-posix
stamp="$prefix/lecterna-remote-libs-version"
# Raise when the way the libraries are built changes, so machines that have them rebuild.
recipe=1

say() { echo "remote-windows: $(date +%T) $*"; }
die() {
  echo "remote-windows: $*" >&2
  exit 1
}
# run <log> <command...>: the command's output goes to the log, which is shown when it fails.
run() {
  local log=$1
  shift
  "$@" >>"$log" 2>&1 || {
    tail -40 "$log" >&2
    die "failed: $* (whole log: $log)"
  }
}

# spawn <log> <command...>: runs the command in the background, at most $jobs at a time (the
# machine may be building Qt as well); a failure is noted in $failures for wait_all.
spawn() {
  local log=$1
  shift
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  { "$@" >>"$log" 2>&1 || echo "$*" >>"$failures"; } &
}
# wait_all <log> <what>: waits for every spawned command; fails if any did.
wait_all() {
  wait
  if [ -s "$failures" ]; then
    tail -40 "$1" >&2
    die "$2 failed: $(head -1 "$failures") (whole log: $1)"
  fi
}

# installed <package> <field>: a field of an installed package, or a hint to install it.
installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null || true)
  [ "${status:0:2}" = ii ] || die "$1 is not installed (scripts/bootstrap.sh installs it)"
  dpkg-query -W -f="\${$2}" "$1"
}
boost_version=$(installed libboost1.81-dev Version)
json_version=$(installed nlohmann-json3-dev Version)
oscpack_version=$(installed liboscpack-dev source:Version)
qrencode_version=$(installed libqrencode-dev source:Version)
mosquitto_version=$(installed libmosquitto-dev source:Version)
patch_sums=$(cd "$patches" && sha256sum ./*.patch | cut -c1-16 | paste -sd' ')
versions="libboost1.81-dev $boost_version
nlohmann-json3-dev $json_version
oscpack $oscpack_version
qrencode $qrencode_version
mosquitto $mosquitto_version
patches $patch_sums
recipe $recipe"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$versions" ]; then
  echo "remote-windows: remote libraries for MinGW-w64 already in $prefix"
  exit 0
fi
# The prefix is replaced whole: refuse a folder that this script did not make.
if [ -d "$prefix" ] && [ ! -f "$stamp" ] && [ -n "$(ls -A "$prefix")" ]; then
  die "$prefix holds files but no $(basename "$stamp"): not replacing it; remove it or choose another"
fi

for tool in "$cc" "$cxx" "$triple-ar" "$triple-objdump" cmake ninja curl patch gcc g++; do
  command -v "$tool" >/dev/null || die "$tool not found (scripts/bootstrap.sh installs it)"
done
[ -x "$wine" ] || die "no wine64 at $wine (scripts/bootstrap.sh installs it)"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
start=$(date +%s)

# Source packages need a deb-src line; bookworm's default deb822 file only lists binaries.
if ! apt-get source --print-uris "oscpack=$oscpack_version" >/dev/null 2>&1; then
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

logs="$work/logs"
downloads="$work/downloads"
failures="$work/failures"
rm -rf "$logs" "$failures"
mkdir -p "$logs" "$downloads" "$work/src"

# debian_source <package> <version>: unpacks the Debian source with Debian's patches into $tree.
# A tree is unpacked beside its place and moved there whole, so a cut-short run leaves none.
debian_source() {
  local name=$1 version=$2
  tree="$work/src/${name}_$version"
  [ -d "$tree" ] && return 0
  say "fetching $name $version source"
  # --download-only + dpkg-source: no root needed, and no build-dependency check.
  (cd "$downloads" && run "$logs/fetch-$name.log" apt-get source --download-only "$name=$version")
  rm -rf "$tree.new"
  run "$logs/fetch-$name.log" dpkg-source -x "$downloads/${name}_${version#*:}.dsc" "$tree.new"
}

# orig_source <package> <version>: only the upstream tarball, checked against the hash in Debian's
# signed source index. For a package whose .debian tarball is missing from the archive, which
# makes apt-get source fail as a whole.
orig_source() {
  local name=$1 version=$2 line url file sum
  tree="$work/src/${name}_$version"
  [ -d "$tree" ] && return 0
  say "fetching $name $version upstream source"
  line=$(apt-get source --print-uris "$name=$version" 2>/dev/null | grep "\.orig\.tar\." | head -1) ||
    die "apt-get source --print-uris $name=$version names no .orig tarball"
  read -r url file _ sum <<<"$line"
  url=${url//\'/}
  sum=${sum#SHA256:}
  if ! echo "$sum  $downloads/$file" | sha256sum -c --status 2>/dev/null; then
    run "$logs/fetch-$name.log" curl -fsSL --retry 3 -o "$downloads/$file.part" "$url"
    echo "$sum  $downloads/$file.part" | sha256sum -c --status ||
      die "$file does not match the SHA256 sum Debian lists for it"
    mv "$downloads/$file.part" "$downloads/$file"
  fi
  rm -rf "$tree.new" "$tree.unpack"
  mkdir -p "$tree.unpack"
  run "$logs/fetch-$name.log" tar -xf "$downloads/$file" -C "$tree.unpack"
  # The tarball holds one folder, named after the upstream version.
  mv "$tree.unpack"/* "$tree.new"
  rmdir "$tree.unpack"
}

debian_source oscpack "$oscpack_version"
if [ -d "$tree.new" ]; then
  run "$logs/fetch-oscpack.log" patch -p1 -d "$tree.new" -i "$patches/oscpack-int64-llp64.patch"
  mv "$tree.new" "$tree"
fi
oscpack_src=$tree
orig_source qrencode "$qrencode_version"
[ -d "$tree.new" ] && mv "$tree.new" "$tree"
qrencode_src=$tree
debian_source mosquitto "$mosquitto_version"
[ -d "$tree.new" ] && mv "$tree.new" "$tree"
mosquitto_src=$tree

# Everything is installed into a staging copy of the prefix (DESTDIR), checked there, and only
# then moved into place: a failed rebuild leaves the previous libraries working.
stage="$work/stage"
dest="$stage$prefix"
builds="$work/build"
rm -rf "$stage" "$builds"
mkdir -p "$dest/include" "$dest/lib" "$dest/bin" "$builds"

say "copying the Boost $boost_version and nlohmann-json $json_version headers"
cp -a /usr/include/boost /usr/include/nlohmann "$dest/include/"

t0=$(date +%s)
say "building oscpack's codec with $jobs jobs"
osc_build="$builds/oscpack"
mkdir -p "$osc_build"
osc_sources=()
for f in OscTypes.cpp OscReceivedElements.cpp OscOutboundPacketStream.cpp OscPrintReceivedElements.cpp; do
  [ -f "$oscpack_src/osc/$f" ] && osc_sources+=("$oscpack_src/osc/$f")
done
for f in OscTypes.cpp OscReceivedElements.cpp OscOutboundPacketStream.cpp; do
  [ -f "$oscpack_src/osc/$f" ] || die "oscpack $oscpack_version has no osc/$f"
done
# Small enough for plain compiler runs; its own CMakeLists also builds the socket layer.
for f in "${osc_sources[@]}"; do
  spawn "$logs/oscpack.log" "$cxx" -std=c++11 -O2 -Wall -c "$f" -o "$osc_build/$(basename "$f" .cpp).o"
done
wait_all "$logs/oscpack.log" "building oscpack"
run "$logs/oscpack.log" "$triple-ar" rcs "$dest/lib/liboscpack.a" "$osc_build"/*.o
osc_include="$dest/include/oscpack/osc"
mkdir -p "$osc_include"
cp "$oscpack_src"/osc/*.h "$osc_include/"
# The codec's headers only: the packet listeners include the socket layer (../ip), which is not
# built, directly or through each other; drop every header that includes one that is not here.
dropped=1
while [ "$dropped" = 1 ]; do
  dropped=0
  for h in "$osc_include"/*.h; do
    while read -r included; do
      if [ ! -f "$osc_include/$included" ]; then
        rm "$h"
        dropped=1
        break
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$h")
  done
done

say "building libqrencode"
run "$logs/qrencode.log" cmake -S "$qrencode_src" -B "$builds/qrencode" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=ON -DWITHOUT_PNG=ON -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
run "$logs/qrencode.log" cmake --build "$builds/qrencode" --parallel "$jobs"
DESTDIR="$stage" run "$logs/qrencode.log" cmake --install "$builds/qrencode"
# Its install rule puts the DLL beside the import library; Windows programs look for it in bin.
mv "$dest/lib/libqrencode.dll" "$dest/bin/"

say "building libmosquitto"
# The client library alone, without TLS and threads: the program drives the network loop itself.
run "$logs/mosquitto.log" cmake -S "$mosquitto_src" -B "$builds/mosquitto" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_PLUGINS=OFF -DWITH_CLIENTS=OFF -DWITH_LIB_CPP=OFF \
  -DWITH_TLS=OFF -DWITH_THREADING=OFF -DWITH_CJSON=OFF -DWITH_STATIC_LIBRARIES=OFF -DDOCUMENTATION=OFF
run "$logs/mosquitto.log" cmake --build "$builds/mosquitto" --parallel "$jobs"
DESTDIR="$stage" run "$logs/mosquitto.log" cmake --install "$builds/mosquitto"
# Its install rule names no destination for the import library.
cp "$builds/mosquitto/lib/libmosquitto.dll.a" "$dest/lib/"

# Neither the man page nor the pkg-config file of the C++ wrapper, which is not built.
rm -rf "$dest/share" "$dest/lib/pkgconfig/libmosquittopp.pc"
doc="$dest/share/doc"
mkdir -p "$doc/boost" "$doc/nlohmann-json" "$doc/oscpack" "$doc/qrencode" "$doc/mosquitto"
cp /usr/share/doc/libboost1.81-dev/copyright "$doc/boost/"
cp /usr/share/doc/nlohmann-json3-dev/copyright "$doc/nlohmann-json/"
cp "$oscpack_src/LICENSE" "$oscpack_src/debian/copyright" "$doc/oscpack/"
cp "$qrencode_src/COPYING" "$doc/qrencode/"
cp "$mosquitto_src/LICENSE.txt" "$mosquitto_src/epl-v20" "$mosquitto_src/edl-v10" \
  "$mosquitto_src/debian/copyright" "$doc/mosquitto/"
t1=$(date +%s)
say "built in $((t1 - t0)) s; checking"

# Each DLL may import Windows' own DLLs and the MinGW runtime (which the program ships anyway),
# nothing else: anything more would be a DLL nobody deploys.
allowed=" kernel32.dll msvcrt.dll ws2_32.dll advapi32.dll libwinpthread-1.dll libgcc_s_seh-1.dll libstdc++-6.dll "
for dll in "$dest/bin/libqrencode.dll" "$dest/bin/libmosquitto.dll"; do
  imports=$("$triple-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || die "$(basename "$dll") imports nothing: not a DLL objdump can read"
  for name in $imports; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$name")
    [[ $allowed == *" $lower "* ]] || die "$(basename "$dll") needs $name, which is neither Windows' nor the MinGW runtime's"
  done
  say "$(basename "$dll") imports ${imports//$'\n'/ }"
done

# The check programs: each prints lines that must be the same from the Linux libraries (same
# Debian versions) and from the Windows ones under Wine, and must show the values they were given.
check="$work/check"
rm -rf "$check"
mkdir -p "$check"
cat >"$check/osc_check.cpp" <<'EOF'
// An int64 beyond 32 bits, a negative int32 and a string, encoded and decoded; a cut-short packet
// must throw (the program's decoder relies on that).
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>
#include <cstdio>

static_assert(sizeof(osc::int64) == 8, "osc::int64 must have 8 bytes");

int main() {
    char buffer[256];
    osc::OutboundPacketStream out(buffer, sizeof buffer);
    out << osc::BeginMessage("/lecterna/check") << static_cast<osc::int64>(0x0123456789abcdefLL)
        << static_cast<osc::int32>(-123456) << "stand 7" << osc::EndMessage;
    const osc::ReceivedMessage message(osc::ReceivedPacket(out.Data(), out.Size()));
    osc::ReceivedMessage::const_iterator arg = message.ArgumentsBegin();
    const long long wide = (arg++)->AsInt64();
    const int narrow = (arg++)->AsInt32();
    const char* text = (arg++)->AsString();
    std::printf("osc %s %s %lld %d \"%s\" %u bytes\n", message.AddressPattern(), message.TypeTags(),
                wide, narrow, text, static_cast<unsigned>(out.Size()));
    try {
        const osc::ReceivedMessage cut(osc::ReceivedPacket(out.Data(), out.Size() - 4));
        osc::ReceivedMessage::const_iterator a = cut.ArgumentsBegin();
        (a++)->AsInt64();
        (a++)->AsInt32();
        (a++)->AsString();
        std::printf("osc cut packet accepted\n");
    } catch (const osc::Exception& e) {
        std::printf("osc cut packet refused: %s\n", e.what());
    }
    return 0;
}
EOF
cat >"$check/qr_check.c" <<'EOF'
/* A link as the remote window shows it, at two levels: the symbol's size and a digest of its
 * modules, which must match the Linux library's module for module. */
#define __USE_MINGW_ANSI_STDIO 1 /* %llu on any Windows C runtime */
#include <qrencode.h>
#include <stdio.h>

int main(void) {
    static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M};
    printf("qrencode %s\n", QRcode_APIVersionString());
    for (unsigned l = 0; l < sizeof levels / sizeof levels[0]; ++l) {
        QRcode* code = QRcode_encodeString("http://192.0.2.10:8080/?token=Zk3pQ8vA", 0, levels[l], QR_MODE_8, 1);
        if (!code) {
            printf("qrencode level %u failed\n", l);
            return 1;
        }
        /* long long: long has 4 bytes on Windows, and the digest must not depend on that. */
        unsigned long long digest = 5381, dark = 0;
        for (int i = 0; i < code->width * code->width; ++i) {
            digest = (digest * 33 + (code->data[i] & 1)) % 4294967291ULL;
            dark += code->data[i] & 1;
        }
        printf("qrencode level %u version %d width %d dark %llu digest %llu\n", l, code->version,
               code->width, dark, digest);
        QRcode_free(code);
    }
    return 0;
}
EOF
cat >"$check/mqtt_check.c" <<'EOF'
/* The client library starts (on Windows that is Winsock), makes and drops a client, and its topic
 * rules give the same answers. No broker is needed. */
#include <mosquitto.h>
#include <stdio.h>

int main(void) {
    static const char* const cases[][2] = {
        {"lecterna/+/height", "lecterna/stand1/height"},
        {"lecterna/#", "lecterna/stand1/target/set"},
        {"lecterna/+", "lecterna/stand1/height"},
        {"$SYS/#", "$SYS/broker/uptime"},
        {"#", "$SYS/broker/uptime"},
    };
    int major, minor, revision;
    mosquitto_lib_version(&major, &minor, &revision);
    printf("mosquitto %d.%d.%d init %d\n", major, minor, revision, mosquitto_lib_init());
    struct mosquitto* client = mosquitto_new("lecterna-check", true, NULL);
    printf("mosquitto client %s\n", client ? "made" : "refused");
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        bool match = false;
        int rc = mosquitto_topic_matches_sub(cases[i][0], cases[i][1], &match);
        printf("mosquitto %s ~ %s: rc %d match %d\n", cases[i][0], cases[i][1], rc, match);
    }
    printf("mosquitto bad topic: %d, bad utf8: %d\n", mosquitto_sub_topic_check("a/#/b"),
           mosquitto_validate_utf8("\xc3\x28", 2));
    mosquitto_destroy(client);
    printf("mosquitto cleanup %d\n", mosquitto_lib_cleanup());
    return 0;
}
EOF
cat >"$check/web_check.cpp" <<'EOF'
// The header copies are complete and work with MinGW: an HTTP response with a JSON body,
// serialized by Beast, and a few bytes through Asio's sockets over the loopback (Winsock).
#include <boost/asio.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <sstream>

int main() {
    namespace http = boost::beast::http;
    http::response<http::string_body> response{http::status::ok, 11};
    response.set(http::field::content_type, "application/json");
    response.body() = nlohmann::json{{"stand", 7}, {"text", "G\u00e4ste"}}.dump();
    response.prepare_payload();
    std::ostringstream wire;
    wire << response;
    std::string shown = wire.str();
    for (std::string::size_type at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "|");
    std::printf("web %s\n", shown.c_str());
    std::printf("web address %s\n", boost::asio::ip::make_address("2001:db8::a:7").to_string().c_str());

    using boost::asio::ip::tcp;
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket client(io), server(io);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
    boost::asio::write(client, boost::asio::buffer(std::string("ping")));
    char got[4];
    boost::asio::read(server, boost::asio::buffer(got));
    std::printf("web loopback %.4s\n", got);
    return 0;
}
EOF

# Natively against the Linux libraries; for Windows against the staged prefix only, linked
# statically so Wine needs no runtime DLLs, with the two DLLs copied beside the programs.
native="$check/native"
win="$check/win"
mkdir -p "$native" "$win"
cp "$dest/bin/libqrencode.dll" "$dest/bin/libmosquitto.dll" \
  "$($cc -print-file-name=libwinpthread-1.dll)" "$win/"
cl=$logs/check.log
# The slow ones (Beast) first, so they do not finish last alone.
spawn "$cl" g++ -std=c++17 "$check/web_check.cpp" -o "$native/web_check" -pthread
spawn "$cl" "$cxx" -std=c++17 -static -D_WIN32_WINNT=0x0A00 -isystem "$dest/include" "$check/web_check.cpp" \
  -o "$win/web_check.exe" -lws2_32 -lmswsock
spawn "$cl" g++ -std=c++17 "$check/osc_check.cpp" -o "$native/osc_check" -loscpack
spawn "$cl" "$cxx" -std=c++17 -static -isystem "$dest/include" "$check/osc_check.cpp" -o "$win/osc_check.exe" \
  -L"$dest/lib" -loscpack
spawn "$cl" gcc "$check/qr_check.c" -o "$native/qr_check" -lqrencode
spawn "$cl" "$cc" -isystem "$dest/include" "$check/qr_check.c" -o "$win/qr_check.exe" -L"$dest/lib" -lqrencode
spawn "$cl" gcc "$check/mqtt_check.c" -o "$native/mqtt_check" -lmosquitto
spawn "$cl" "$cc" -isystem "$dest/include" "$check/mqtt_check.c" -o "$win/mqtt_check.exe" -L"$dest/lib" -lmosquitto
# Every installed header must compile on its own: none may lean on one that was left out.
for h in "$osc_include"/*.h "$dest/include/qrencode.h" "$dest/include/mosquitto.h"; do
  spawn "$cl" "$cxx" -std=c++17 -fsyntax-only -isystem "$dest/include" -x c++ "$h"
done
wait_all "$cl" "building a check program"

wineserver=$(dirname "$wine")/wineserver
# A throw-away prefix; no display (console programs need none), no printers, no Mono or Gecko.
wine_env=(env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$check/wine" HOME="$check/home" WINEDEBUG=-all
  WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d" CUPS_SERVER="$check/no-cups.sock")
mkdir -p "$check/home"
for program in osc_check qr_check mqtt_check web_check; do
  "$native/$program" >"$check/$program.linux" 2>>"$cl" || die "$program failed on Linux"
  # The first run also makes the Wine prefix.
  (cd "$win" && timeout 300 "${wine_env[@]}" "$wine" "$program.exe" >"$check/$program.out" 2>>"$cl") ||
    die "$program failed under Wine (log: $cl)"
  tr -d '\r' <"$check/$program.out" >"$check/$program.windows"
  if ! diff -u "$check/$program.linux" "$check/$program.windows" >>"$cl"; then
    tail -40 "$cl" >&2
    die "$program prints other lines on Windows than on Linux (whole log: $logs/check.log)"
  fi
  sed 's/^/  /' "$check/$program.windows"
done
timeout 60 "${wine_env[@]}" "$wineserver" -k 2>/dev/null || true

# The same lines could still both be wrong: the values given must come back.
expect() {
  grep -qxF -- "$2" "$check/$1.windows" || die "$1 did not print: $2"
}
expect osc_check 'osc /lecterna/check his 81985529216486895 -123456 "stand 7" 44 bytes'
expect osc_check 'osc cut packet refused: unterminated string argument'
expect qr_check "qrencode ${qrencode_version%%-*}"
expect mqtt_check "mosquitto ${mosquitto_version%%-*} init 0"
expect mqtt_check 'mosquitto client made'
expect mqtt_check 'mosquitto lecterna/+/height ~ lecterna/stand1/height: rc 0 match 1'
expect mqtt_check 'mosquitto lecterna/+ ~ lecterna/stand1/height: rc 0 match 0'
# shellcheck disable=SC2016 # $SYS is MQTT's, not a shell variable
expect mqtt_check 'mosquitto # ~ $SYS/broker/uptime: rc 0 match 0'
grep -qF '{"stand":7,"text":"Gäste"}' "$check/web_check.windows" || die "web_check printed no JSON body"
expect web_check 'web loopback ping'
rm -rf "$check/wine"

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
mv "$dest" "$prefix"
rm -rf "$stage"
echo "$versions" >"$stamp"
say "done in $(($(date +%s) - start)) s, $(du -sh "$prefix" | cut -f1) installed in $prefix"
