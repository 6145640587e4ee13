#!/usr/bin/env bash
# Makes the Windows installer from a deployed Standlift folder (what scripts/build-windows.sh
# gathers) with wixl, from packaging/windows/Lecterna.wxs:
#   scripts/lib/windows-msi.sh <deployed folder> <out.msi> [<version>]
# The version defaults to the project's (CMakeLists.txt). Windows Installer compares the first
# three fields only, so a build that must upgrade an installed one needs a higher third field.
# Every file of the folder goes to Program Files\Lecterna\ except data\, whose default settings
# and messages go to %ProgramData%\Quorvex\Lecterna\ as permanent, never-overwritten components.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 <deployed folder> <out.msi> [<version>]" >&2; exit 2; }
folder=$(cd "$1" && pwd)
out=$2
version=${3:-$(sed -n 's/^project(Lecterna VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(\.[0-9]+)?$ ]] || { echo "windows-msi: bad version '$version'" >&2; exit 2; }
for f in Standlift.exe Standlift.ico data/standlift.ini data/standlift.msg; do
  [ -f "$folder/$f" ] || { echo "windows-msi: no $f in $folder" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lecterna-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The program's files, one component each (a file is its component's key path, so the
# component's code follows from its path and stays the same from one version to the next).
id_of() { printf '%s' "$1" | tr -c 'A-Za-z0-9' '_'; }
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Include>'
  echo '  <DirectoryRef Id="INSTALLDIR">'
  emit() { # emit <relative folder>: its files, then its subfolders
    local dir=$1 path name sub
    for path in "$folder/$dir"*; do
      [ -f "$path" ] || continue
      name=${path##*/}
      printf '    <Component Id="pf_%s" Guid="*" Win64="yes"><File Id="pf_%s" Name="%s" Source="%s" KeyPath="yes"/></Component>\n' \
        "$(id_of "$dir$name")" "$(id_of "$dir$name")" "$name" "program/$dir$name"
    done
    for path in "$folder/$dir"*/; do
      [ -d "$path" ] || continue
      sub=$(basename "$path")
      [ "$dir$sub" = data ] && continue
      printf '    <Directory Id="pd_%s" Name="%s">\n' "$(id_of "$dir$sub")" "$sub"
      emit "$dir$sub/"
      echo '    </Directory>'
    done
  }
  emit ""
  echo '  </DirectoryRef>'
  echo '</Include>'
} >"$work/program-files.wxi"
# Their references, for the feature.
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Include>'
  sed -n 's/.*<Component Id="\([^"]*\)".*/  <ComponentRef Id="\1"\/>/p' "$work/program-files.wxi"
  echo '</Include>'
} >"$work/program-refs.wxi"

mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# wixl takes sources and includes by paths relative to where it runs, and leaves the icon's
# copy there (Icon/): it runs in the scratch folder, with the program folder linked in.
cp "$root/packaging/windows/Lecterna.wxs" "$work/"
ln -s "$folder" "$work/program"
(cd "$work" && wixl -a x64 -o "$out" -D Version="$version" -D Source=program -D Icon=program/Standlift.ico \
  -I . Lecterna.wxs) 2>"$work/wixl.log" || {
  cat "$work/wixl.log" >&2
  exit 1
}
# wixl warns of attributes it does not know; none may be left unknown.
if grep -q "has no property" "$work/wixl.log"; then
  cat "$work/wixl.log" >&2
  exit 1
fi

# Permanent (16) and never overwrite (128): wixl has neither, so they are set in the table.
for c in DefaultSettings DefaultMessages DatabaseFolder RunOrderFolder; do
  a=$(msiinfo export "$out" Component | tr -d '\r' | awk -F'\t' -v c="$c" '$1 == c { print $4 }')
  [ -n "$a" ] || { echo "windows-msi: no component $c in $out" >&2; exit 1; }
  msibuild "$out" -q "UPDATE \`Component\` SET \`Attributes\` = $((a | 16 | 128)) WHERE \`Component\` = '$c'"
done
echo "$out"
