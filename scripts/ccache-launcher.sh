# Sourced by the scripts that configure builds of their own: sets launcher to the CMake
# arguments that compile through ccache, paths taken relative to the clone as the presets do,
# so that another clone's cache serves.
launcher=()
if command -v ccache > /dev/null; then
  ccache="/usr/bin/env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=true;ccache"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
fi
