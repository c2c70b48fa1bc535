#!/usr/bin/env bash
# Makes sorvia-windows-x64.zip: the folder "Sorvia" that a photographer unzips anywhere and
# runs, with sorvia.exe, the DLLs and plugins it loads, and the licence texts of everything it
# ships. Builds the program with the windows preset first (scripts/windows-deps.sh must have
# run). Fails when the program or a DLL in the folder imports a DLL that is neither in the
# folder nor one of the system's.
# Usage: scripts/package-windows.sh [zip file, default build/windows/sorvia-windows-x64.zip]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
zip_file="$(realpath -m "${1:-$build/sorvia-windows-x64.zip}")"
host=x86_64-w64-mingw32

[ -f "$build/CMakeCache.txt" ] || cmake --preset windows
cmake --build --preset windows --target sorvia
deps="$(sed -n 's/^deps=//p' "$build/windows-prefixes.txt")"
qt="$(sed -n 's/^qt=//p' "$build/windows-prefixes.txt")"

package="$build/package"
stage="$package/Sorvia"
rm -rf "$package"
mkdir -p "$stage"
cp "$build/sorvia.exe" "$stage/"
while IFS=$'\t' read -r source place use; do
  [ "$use" = ship ] || continue
  mkdir -p "$stage/$place"
  cp "$source" "$stage/$place/"
done <"$build/windows-runtime.txt"
find "$stage" -name '*.exe' -o -name '*.dll' | xargs $host-strip --strip-unneeded

# What Windows itself provides, as far as Wine knows it.
wine_dlls="/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
missing=0
while IFS= read -r -d '' file; do
  while read -r dll; do
    [ -n "$(find "$stage" -maxdepth 1 -iname "$dll")" ] && continue
    [ -n "$(find "$wine_dlls" -maxdepth 1 -iname "$dll")" ] && continue
    case "${dll,,}" in api-ms-win-*) continue ;; esac
    echo "package-windows: ${file#"$stage/"} needs $dll, which the folder lacks" >&2
    missing=1
  done < <($host-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$stage" \( -name '*.exe' -o -name '*.dll' \) -print0)
[ "$missing" -eq 0 ] || exit 1

# The licences: Qt's (LGPL 3) with where its source is, the fonts', the icons', the MinGW
# runtime's and those of the libraries linked into the program, from their Debian sources.
licences="$stage/licences"
mkdir -p "$licences/Qt" "$licences/Inter" "$licences/Material Icons" "$licences/MinGW-w64"
cp -r "$qt"/licences/* "$licences/Qt/"
cp assets/fonts/LICENSE "$licences/Inter/LICENSE"
cp assets/icons/LICENSE "$licences/Material Icons/LICENSE"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/MinGW-w64/gcc-runtime"
cp /usr/share/doc/mingw-w64-common/copyright "$licences/MinGW-w64/mingw-w64"
sources="$(dirname "$deps")/sources"
while IFS='=' read -r name version; do
  # The test framework is not shipped.
  [ "$name" = googletest ] && continue
  mkdir -p "$licences/$name"
  tar -xOJf "$sources/${name}_${version#*:}.debian.tar.xz" debian/copyright >"$licences/$name/copyright"
  echo "$name $version, Debian's source package (https://sources.debian.org/src/$name/${version#*:}/)" \
    >"$licences/$name/SOURCE"
done <"$deps/versions.txt"
version="$(sed -n 's/^project(Sorvia VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
cat >"$stage/README.txt" <<EOF
Sorvia $version for 64-bit Windows.

Start sorvia.exe; nothing needs to be installed. The folder may be moved anywhere as a whole.

Qt's libraries (the DLLs named Qt6*.dll and the plugins under platforms and imageformats) are
used under the GNU Lesser General Public License version 3; you may replace them with your own
build of the same Qt version. Where their source comes from, and the changes made to it, are in
licences/Qt/SOURCE and licences/Qt/patches. The licences of the fonts, the icons and every other
library are in the folder licences.
EOF
sed -i 's/$/\r/' "$stage/README.txt"

rm -f "$zip_file"
(cd "$package" && zip -qr -X "$zip_file" Sorvia)
echo "package-windows: $zip_file ($(du -h "$zip_file" | cut -f1))"
