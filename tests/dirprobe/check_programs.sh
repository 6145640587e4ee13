#!/usr/bin/env bash
# Checks a built Windows probe without running it (the only check the 32-bit one can have on
# this machine): the file's machine type, a GUI program, the manifest inside, no MinGW runtime
# DLL to ship beside it, and IsWow64Process looked up at run time rather than imported.
#   check_programs.sh <x86_64|i686> <Dirprobe.exe>
set -uo pipefail
arch=$1 exe=$2
objdump=$arch-w64-mingw32-objdump
case $arch in
x86_64) format=pei-x86-64 ;;
i686) format=pei-i386 ;;
*) echo "unknown architecture $arch"; exit 2 ;;
esac

. "$(dirname "$0")/check.sh"

[ -f "$exe" ] || { echo "not built: $exe"; exit 1; }
headers=$("$objdump" -p "$exe") || { echo "$objdump cannot read $exe"; exit 1; }

check "$arch: file format" "$format" "$("$objdump" -f "$exe" | sed -n 's/.*file format //p')"
check "$arch: a Windows GUI program" "yes" "$(grep -q 'Subsystem.*Windows GUI' <<<"$headers" && echo yes || echo no)"
check "$arch: only system DLLs imported" \
    "ADVAPI32.dll KERNEL32.dll msvcrt.dll SHELL32.dll USER32.dll" \
    "$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | LC_ALL=C sort -f | tr '\n' ' ' | sed 's/ $//')"
imports=$(sed -n '/^\tDLL Name: KERNEL32.dll/,/^$/p' <<<"$headers")
check "$arch: kernel32 imports the version query" "yes" "$(grep -q 'GetVersionExA' <<<"$imports" && echo yes || echo no)"
check "$arch: IsWow64Process is not imported" "no" "$(grep -q 'IsWow64Process' <<<"$imports" && echo yes || echo no)"
check "$arch: IsWow64Process is named for the run-time lookup" "yes" \
    "$(grep -q 'IsWow64Process' "$exe" && echo yes || echo no)"
check "$arch: the manifest declares Windows 10" "yes" \
    "$(grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' "$exe" && echo yes || echo no)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
