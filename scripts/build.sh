#!/usr/bin/env bash
# Configures and builds every preset (or the ones named): native, native-asan, win32, win64.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native native-asan win32 win64)
jobs="${KS_JOBS:-$(nproc)}"
for preset in "${presets[@]}"; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
