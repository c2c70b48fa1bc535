#!/usr/bin/env bash
# Builds Qt's base modules for x86_64-w64-mingw32, shared, from Debian's qt6-base source, with
# the system's own Qt of the same version as the host tools (moc, rcc, uic).
# Usage: windows-qt.sh <qt6-base .dsc> <install prefix> <work folder> <CMake toolchain file>
# The prefix is marked complete only when the install finished; its licence texts and the
# source's origin go to <prefix>/licences.
set -euo pipefail
trap 'echo "windows-qt: failed at line $LINENO" >&2' ERR

dsc="$1" prefix="$2" work="$3" toolchain="$4"
jobs="${SORVIA_QT_JOBS:-4}"

rm -rf "$work" "$prefix"
mkdir -p "$work"
dpkg-source --no-check -x "$dsc" "$work/src" >"$work/unpack.log" 2>&1
# Mends of faults that only the Windows build meets, applied in name order (their text is part
# of the cache key, and each goes into the licences with the source's origin).
patches=("$(dirname "$(readlink -f "$0")")"/qt-patches/*.patch)
for p in "${patches[@]}"; do patch -d "$work/src" -p1 --forward --quiet <"$p"; done

# Only what the screens use: Core, Gui, Widgets, Concurrent, Test, D-Bus (loading libdbus at
# run time, which Windows lacks, so it only answers that there is no bus) and the Windows
# platform plugin, with Qt's bundled copies of the image, font and regex libraries. Without
# OpenGL its run-time loader (dynamicgl) does not compile; Direct2D and DirectWrite 3 fail to
# link with MinGW-w64 10 (QWindowsDirectWriteFontDatabase), and tablet input needs wintab.h,
# which neither MinGW nor Debian's source carries.
features=(opengl dynamicgl vulkan sql network printsupport xml direct2d directwrite3 tabletevent
  system_zlib system_pcre2 system_png system_jpeg system_freetype system_harfbuzz
  sql_sqlite openssl brotli zstd glib icu)
flags=()
for f in "${features[@]}"; do flags+=("-DFEATURE_$f=OFF"); done
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DQT_GENERATE_SBOM=OFF \
  -DFEATURE_dbus=ON -DFEATURE_dbus_linked=OFF -DFEATURE_concurrent=ON -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_style_fusion=ON \
  "${flags[@]}" >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 || { grep -m5 -B2 -A8 'error' "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1

mkdir -p "$prefix/licences"
cp "$work/src/LICENSES/LGPL-3.0-only.txt" "$work/src/LICENSES/GPL-3.0-only.txt" "$prefix/licences/" 2>/dev/null ||
  cp "$work/src"/LICENSE.LGPL3 "$work/src"/LICENSE.GPL3 "$prefix/licences/"
cp "$work/src/debian/copyright" "$prefix/licences/debian-copyright"
mkdir -p "$prefix/licences/patches"
cp "${patches[@]}" "$prefix/licences/patches/"
version="$(sed -n 's/^Version: //p' "$dsc")"
printf '%s\n' "Qt $version for Windows, built from Debian's source package qt6-base $version" \
  "(https://sources.debian.org/src/qt6-base/$version/) with MinGW-w64, changed only by the" \
  "patches in the folder \"patches\" beside this file." >"$prefix/licences/SOURCE"
touch "$prefix/.complete"
rm -rf "$work"
