#!/usr/bin/env bash
# Builds the setup program: the 32-bit files come from the calling win32 build, the 64-bit ones
# from the win64 build of the same sources (configured and brought up to date here first).
# usage: make_setup.sh SOURCE_DIR WIN32_BIN OUTPUT
set -euo pipefail
source_dir=$1
bin32=$2
output=$3
cd "$source_dir"
# plexgraph comes along: the setup's own test streams through the installed adapter with it.
echo "make_setup: bringing the 64-bit files in build/win64 up to date first"
if [ ! -f build/win64/build.ninja ] || [ -n "${KS_WERROR:-}" ]; then
  cmake --preset win64 ${KS_WERROR:+"-DKS_WERROR=$KS_WERROR"} >/dev/null
fi
cmake --build build/win64 -j "${KS_JOBS:-$(nproc)}" \
  --target Plexwrap plexwrap-manager plexwrap-bridge KSTremolo KSLoFi KSOverdrive Caromel Vorlune plexgraph
# Made again only when the NSIS script, this script or a file it packs changed since (an everyday demo
# run would otherwise spend minutes compressing the same files).
inputs=(tools/setup/quorvex.nsi tools/setup/make_setup.sh)
for f in Plexwrap.dll plexwrap-manager.exe plexwrap-bridge.exe KSTremolo.dll KSLoFi.dll KSOverdrive.dll Caromel.dll \
  Vorlune.dll; do
  inputs+=("$bin32/$f" "build/win64/bin/$f")
done
if [ -f "$output" ] && ls "${inputs[@]}" >/dev/null 2>&1 && [ -z "$(find "${inputs[@]}" -newer "$output")" ]; then
  echo "make_setup: $output is up to date"
  exit 0
fi
echo "make_setup: making $output"
makensis -V2 -DBIN32="$bin32" -DBIN64="$source_dir/build/win64/bin" -DOUTFILE="$output" tools/setup/quorvex.nsi
