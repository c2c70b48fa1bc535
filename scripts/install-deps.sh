#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benches need; with "windows"
# also what the Windows build under Wine needs.
# Idempotent and non-interactive; asks apt only for what is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config git ccache mold
  g++-mingw-w64-x86-64
  # core libraries
  nlohmann-json3-dev libssl-dev libsodium-dev libzip-dev zlib1g-dev libdeflate-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libwebp-dev liblcms2-dev
  libicu-dev libcurl4-openssl-dev libsecret-1-dev libcpp-httplib-dev
  # libzip's CMake package refers to its tools and fails to load without them
  zipcmp zipmerge ziptool
  # screens
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qcoro-qt6-dev libgl-dev
  qt6-qpa-plugins libqt6dbus6 fonts-inter xvfb xauth
  # the customers' captions and names may hold emoji, which Inter lacks
  fonts-noto-color-emoji
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-x11 gnome-keyring libsecret-tools xdg-utils
  clang libclang-rt-14-dev
  # benches
  libvips-tools libjpeg-turbo-progs imagemagick
)

# Only with "windows": the Windows build's libraries from Debian's sources
# (scripts/windows-deps.sh) and Wine, which run the Windows tests; the zip tools, xdotool and
# xclip package the program, watch its windows and paste into them.
if [ "${1:-}" = windows ]; then
  packages+=(dpkg-dev autoconf automake libtool make perl xz-utils wine64 zip unzip xdotool xclip)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
