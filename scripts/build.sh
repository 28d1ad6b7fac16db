#!/usr/bin/env bash
# Configures and builds every preset (or the ones named): native, native-asan, win32, win64.
#   scripts/build.sh [PRESET...] [--target TARGET...]
# With --target, only those targets (and what they need) are built in each preset named.
# KS_JOBS sets the number of parallel jobs (default: every processor); KS_WERROR=ON makes every
# compiler and linker warning an error (the CI build does so; the setting stays in the build
# folder until given again as OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    shift
    targets=("$@")
    break
  fi
  presets+=("$1")
  shift
done
[ ${#presets[@]} -gt 0 ] || presets=(native native-asan win32 win64)
jobs="${KS_JOBS:-$(nproc)}"
export KS_JOBS="$jobs"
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
configure_args=()
[ -z "${KS_WERROR:-}" ] || configure_args+=("-DKS_WERROR=$KS_WERROR")
for preset in "${presets[@]}"; do
  echo "== build $preset${targets[*]:+ (${targets[*]})}"
  cmake --preset "$preset" "${configure_args[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
done
