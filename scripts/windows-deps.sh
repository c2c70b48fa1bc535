#!/usr/bin/env bash
# Builds the core's libraries for x86_64-w64-mingw32, static, and Qt, shared (windows-qt.sh),
# from Debian's own source packages.
# The result lands in a cache folder outside the clone, keyed by the source versions and this
# script, and is reused when present; <cache>/current points at the last complete one.
# Sources come through a private apt configuration that turns the system's Debian entries into
# source entries; the system's own configuration is left as it is.
set -euo pipefail
trap 'echo "windows-deps: failed at line $LINENO" >&2' ERR

cache="${SORVIA_WIN64_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvia-win64}"
jobs="${SORVIA_JOBS:-$(nproc)}"
host=x86_64-w64-mingw32
script="$(readlink -f "$0")"

packages=(zlib libdeflate libsodium openssl libzip libjpeg-turbo libpng1.6 libwebp lcms2 icu curl
  googletest nlohmann-json3 cpp-httplib)

# One run over a cache at a time: another one waits here, then finds the result made.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# Source entries for every Debian entry the system has, in either list format.
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian-archive-keyring\|URIs:.*debian' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done
} >"$apt_dir/sources.sources.new"
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -e 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f"
  done
} >"$apt_dir/sources.list"
mkdir -p "$apt_dir/parts"
mv "$apt_dir/sources.sources.new" "$apt_dir/parts/debian.sources"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)
stamp="$apt_dir/lists/.updated"
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
  apt-get "${apt_opts[@]}" -qq update
  touch "$stamp"
fi

# The newest source version that the mirror serves (some serve no sources of security updates);
# fetched archives are kept, so a run with everything cached downloads nothing.
sources="$cache/sources"
mkdir -p "$sources"
# Prints the version chosen for package $1.
pick() {
  local v dsc
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -Vr | uniq); do
    dsc="${1}_${v#*:}.dsc"
    grep -qxF "$1=$v" "$sources/unserved" 2>/dev/null && continue
    if [ -f "$sources/$dsc" ] ||
      (cd "$sources" && apt-get "${apt_opts[@]}" -qq source --download-only "$1=$v" >/dev/null 2>&1); then
      echo "$v"
      return 0
    fi
    echo "$1=$v" >>"$sources/unserved"
  done
  echo "windows-deps: no source of $1 can be fetched" >&2
  return 1
}
versions=()
for p in "${packages[@]}"; do
  v="$(pick "$p")"
  versions+=("$p=$v")
done

# Writes the CMake toolchain file $1 of the libraries' builds, finding what they build on only
# in $2.
write_toolchain() {
  printf '%s\n' "set(CMAKE_SYSTEM_NAME Windows)" "set(CMAKE_SYSTEM_PROCESSOR x86_64)" \
    "set(CMAKE_C_COMPILER $host-gcc-posix)" "set(CMAKE_CXX_COMPILER $host-g++-posix)" \
    "set(CMAKE_RC_COMPILER $host-windres)" "set(CMAKE_FIND_ROOT_PATH \"$2\")" \
    "set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)" "set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)" \
    "set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)" "set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)" >"$1"
}

# Qt has a cache entry of its own, keyed by its source, the host Qt that lends it its tools,
# and its build script and patches, so that a change to the other libraries does not build it
# again. It builds beside them; <cache>/qt-current points at the last complete one.
qt_script="$(dirname "$script")/windows-qt.sh"
qt_version="$(pick qt6-base)"
qt_key="$( { echo "qt6-base=$qt_version"; dpkg-query -W -f='${Version}\n' qt6-base-dev
  cat "$qt_script" "$(dirname "$script")"/qt-patches/*.patch; } | sha256sum | cut -c1-16)"
qt_prefix="$cache/qt-$qt_key"
qt=""
qt_started=$SECONDS
if [ ! -f "$qt_prefix/.complete" ]; then
  find "$cache" -maxdepth 1 -name 'qt-*' ! -name qt-current ! -name "qt-build-$qt_key" -exec rm -rf {} +
  echo "windows-deps: qt6-base $qt_version"
  write_toolchain "$cache/toolchain-qt.cmake" "$qt_prefix"
  nice -n 19 "$qt_script" "$sources/qt6-base_${qt_version#*:}.dsc" "$qt_prefix" "$cache/qt-build-$qt_key" \
    "$cache/toolchain-qt.cmake" &
  qt=$!
fi
# Waits for Qt's build, if one runs, and points qt-current at it.
finish_qt() {
  if [ -n "$qt" ]; then
    wait "$qt" || { echo "windows-deps: qt6-base failed" >&2; return 1; }
    echo "windows-deps: qt6-base built in $((SECONDS - qt_started)) s into $qt_prefix"
  fi
  ln -sfn "qt-$qt_key" "$cache/qt-current"
}

key="$( { printf '%s\n' "${versions[@]}"; cat "$script"; } | sha256sum | cut -c1-16)"
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
  ln -sfn "$key" "$cache/current"
  echo "windows-deps: cached in $prefix"
  finish_qt
  exit 0
fi

work="$cache/build-$key"
# Builds of other keys are stale; this key's own are resumed library by library.
find "$cache" -maxdepth 1 -name 'build-*' ! -name "build-$key" -exec rm -rf {} +
mkdir -p "$work" "$prefix/lib/pkgconfig" "$prefix/include"
cd "$work"
built() { [ -f "$prefix/.built-$1" ]; }
unpacking=()
for pv in "${versions[@]}"; do
  p="${pv%%=*}" v="${pv#*=}"
  built "$p" && continue
  find "$work" -maxdepth 1 -name "$p-*" -exec rm -rf {} +
  dpkg-source --no-check -x "$sources/${p}_${v#*:}.dsc" >"$work/$p.unpack.log" 2>&1 &
  unpacking+=($!)
done
# Not Qt's build, which goes on beside.
for pid in "${unpacking[@]}"; do wait "$pid"; done
src() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -1; }

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=""
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
cflags="-O2"
toolchain="$work/toolchain.cmake"
write_toolchain "$toolchain" "$prefix"
started=$SECONDS

# Each library logs to <its source folder>.log.
cmake_build() {
  local dir="$1"
  shift
  cmake -S "$dir" -B "$dir/build-win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$dir.log" 2>&1 &&
    cmake --build "$dir/build-win64" -j"$jobs" >>"$dir.log" 2>&1 &&
    cmake --install "$dir/build-win64" >>"$dir.log" 2>&1
}

autotools_build() {
  local dir="$1"
  shift
  # Some upstream archives carry no generated configure script.
  { [ -x "$dir/configure" ] || (cd "$dir" && autoreconf -fi >"$dir.log" 2>&1); } &&
    (cd "$dir" && CFLAGS="$cflags" ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static "$@" \
      >>"$dir.log" 2>&1 && make -j"$jobs" >>"$dir.log" 2>&1 && make install >>"$dir.log" 2>&1)
}

build_zlib() {
  local d v
  d="$(src zlib)"
  # Debian's repacked source has no Windows makefile; the library is its fifteen C files.
  (cd "$d" && for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil; do $CC $cflags -c $f.c -o $f.o || exit 1; done && $AR rcs libz.a ./*.o) >"$d.log" 2>&1 &&
    install -D -m644 "$d/zlib.h" "$prefix/include/zlib.h" &&
    install -D -m644 "$d/zconf.h" "$prefix/include/zconf.h" &&
    install -D -m644 "$d/libz.a" "$prefix/lib/libz.a" || return 1
  # libpng's pkg-config file requires zlib's.
  v="$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$d/zlib.h")"
  printf 'prefix=%s\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_libdeflate() {
  local d v
  d="$(src libdeflate)"
  # Its makefile names the static library differently for Windows; the library is lib/'s C files.
  (cd "$d" && for f in lib/*.c lib/*/*.c; do $CC $cflags -I. -c "$f" -o "${f//\//_}.o" || exit 1; done &&
    $AR rcs libdeflate.a ./*.o) >"$d.log" 2>&1 || return 1
  install -D -m644 "$d/libdeflate.h" "$prefix/include/libdeflate.h"
  install -D -m644 "$d/libdeflate.a" "$prefix/lib/libdeflate.a"
  v="$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\(.*\)"/\1/p' "$d/libdeflate.h")"
  printf 'prefix=%s\nName: libdeflate\nDescription: Deflate\nVersion: %s\nLibs: -L${prefix}/lib -ldeflate\nCflags: -I${prefix}/include\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/libdeflate.pc"
}

build_libsodium() { autotools_build "$(src libsodium)" --disable-dependency-tracking; }

build_lcms2() { autotools_build "$(src lcms2)" --without-jpeg --without-tiff --disable-dependency-tracking; }

build_openssl() {
  # Only the libraries (build_libs), without tests, engines or loadable modules.
  local d
  d="$(src openssl)"
  # The tools come from the environment (the POSIX thread model's compiler), not from a prefix.
  (cd "$d" && RC=$host-windres ./Configure mingw64 --prefix="$prefix" --libdir=lib \
    no-shared no-tests no-module no-engine no-dso no-legacy no-comp no-ui-console \
    >"$d.log" 2>&1 && make -j"$jobs" build_libs >>"$d.log" 2>&1 && make install_dev >>"$d.log" 2>&1)
}

build_libzip() {
  cmake_build "$(src libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_libjpeg-turbo() {
  cmake_build "$(src libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
    -DWITH_SIMD=OFF -DWITH_JAVA=OFF
}

build_libpng1.6() {
  cmake_build "$(src libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON
}

build_libwebp() {
  cmake_build "$(src libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
}

build_curl() {
  # HTTP only, with the Windows TLS.
  cmake_build "$(src curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF \
    -DCURL_DISABLE_LDAP=ON
}

build_googletest() { cmake_build "$(src googletest)" -Dgtest_disable_pthreads=OFF; }

build_icu() {
  # The common library compiled directly, with the stub data library inside it: the core calls
  # only character properties and root-locale case mapping, which ICU carries in its code.
  local d
  d="$(src icu)"
  mkdir -p "$d/obj-win64"
  find "$d/source/common" "$d/source/stubdata" -maxdepth 1 -name '*.cpp' -print0 |
    xargs -0 -P "$jobs" -I '{}' sh -c "$CXX"' "$@" -c "{}" -o "$0/$(basename "{}" .cpp).o"' "$d/obj-win64" \
      -O2 -std=c++17 -DU_STATIC_IMPLEMENTATION -DU_COMMON_IMPLEMENTATION -I"$d/source/common" >"$d.log" 2>&1 ||
    return 1
  rm -f "$prefix/lib/libicuuc.a"
  $AR rcs "$prefix/lib/libicuuc.a" "$d/obj-win64"/*.o
  mkdir -p "$prefix/include/unicode"
  cp "$d"/source/common/unicode/*.h "$prefix/include/unicode/"
}

build_nlohmann-json3() { cmake_build "$(src nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON; }

build_cpp-httplib() {
  local d v
  d="$(src cpp-httplib)"
  install -D -m644 "$d/httplib.h" "$prefix/include/httplib.h"
  v="$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$d/httplib.h")"
  printf 'prefix=%s\nName: cpp-httplib\nDescription: HTTP server and client, header only\nVersion: %s\nLibs: -lws2_32 -lcrypt32\nCflags: -I${prefix}/include\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/cpp-httplib.pc"
}

# Builds the libraries one after the other, each once; false at the first that fails, whose
# log's end it prints.
build_in_turn() {
  local p d
  for p in "$@"; do
    built "$p" && continue
    echo "windows-deps: $p ($((SECONDS - started)) s)"
    if ! "build_$p"; then
      d="$(src "$p")"
      echo "windows-deps: $p failed; the end of $d.log:" >&2
      tail -40 "$d.log" >&2 || true
      return 1
    fi
    touch "$prefix/.built-$p"
  done
}

# zlib first, which libzip, libpng and curl build on; then four independent lines at once,
# which share the jobs.
build_in_turn zlib libdeflate
jobs=$(((jobs + 3) / 4))
pids=()
build_in_turn libsodium lcms2 &
pids+=($!)
build_in_turn openssl &
pids+=($!)
build_in_turn libzip libpng1.6 curl libjpeg-turbo libwebp &
pids+=($!)
build_in_turn icu googletest nlohmann-json3 cpp-httplib &
pids+=($!)
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || { [ -z "$qt" ] || kill "$qt" 2>/dev/null; exit 1; }

# CMake's pkg-config support links without the private libraries, which a static library needs.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  private="$(sed -n 's/^Libs.private: *//p' "$pc")"
  [ -n "$private" ] && sed -i -e "s|^Libs: \(.*\)|Libs: \1 $private|" -e '/^Libs.private:/d' "$pc"
  requires="$(sed -n 's/^Requires.private: *//p' "$pc")"
  if [ -n "$requires" ]; then
    sed -i -e '/^Requires.private:/d' "$pc"
    if grep -q '^Requires:' "$pc"; then
      sed -i -e "s|^Requires: \(.*\)|Requires: \1, $requires|" "$pc"
    else
      echo "Requires: $requires" >>"$pc"
    fi
  fi
done

printf '%s\n' "${versions[@]}" >"$prefix/versions.txt"
touch "$prefix/.complete"
ln -sfn "$key" "$cache/current"
cd "$cache"
rm -rf "$work"
echo "windows-deps: built in $((SECONDS - started)) s into $prefix"
finish_qt
