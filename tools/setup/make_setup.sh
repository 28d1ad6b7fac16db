#!/usr/bin/env bash
# Builds the setup program: the 32-bit files come from the calling win32 build, the 64-bit ones
# from the win64 build of the same sources (configured and brought up to date here first).
# usage: make_setup.sh SOURCE_DIR WIN32_BIN OUTPUT
set -euo pipefail
source_dir=$1
bin32=$2
output=$3
cd "$source_dir"
if [ ! -f build/win64/build.ninja ]; then
  cmake --preset win64 >/dev/null
fi
cmake --build build/win64 --target Plexwrap plexwrap-manager plexwrap-bridge KSTremolo KSLoFi KSOverdrive Caromel Vorlune >/dev/null
makensis -V2 -DBIN32="$bin32" -DBIN64="$source_dir/build/win64/bin" -DOUTFILE="$output" tools/setup/quorvex.nsi
