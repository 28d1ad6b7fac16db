#!/usr/bin/env bash
# Configures and builds every preset (or the ones named): native, native-asan, win32, win64.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native native-asan win32 win64)
jobs="${KS_JOBS:-$(nproc)}"
# A compiler cache, where the machine has one, makes rebuilds and fresh clones quick; paths are
# taken relative to the checkout, so that clones in other folders share it.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  # Debug builds would otherwise hash the build folder's absolute path into every object, so
  # that no other clone could use them.
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
for preset in "${presets[@]}"; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
