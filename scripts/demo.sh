#!/usr/bin/env bash
# The main job: installs what is missing, builds every preset, then renders a generated test signal
# through each effect with several programs and settings into WAV files under build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
rm -rf build/demo
mkdir -p build/demo
echo "== demo renders"
build/native/bin/ksdemo build/native/bin build/demo
echo "demo: the shipped 32-bit DLLs are in build/win32/bin:"
ls -1 build/win32/bin/*.dll
