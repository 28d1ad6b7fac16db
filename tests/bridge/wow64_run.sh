#!/usr/bin/env bash
# Runs a 32-bit test program in a 64-bit (WoW64) Wine prefix of its own, where it can start 64-bit
# programs (the 32-bit suite's prefix runs none). The prefix is made on first use and kept for the
# next run, like the suites' own; its server is stopped when the program has ended.
# usage: wow64_run.sh PREFIX PROGRAM [ARGS...]
set -uo pipefail
prefix=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
KS_WINEPREFIX=$prefix "$root/scripts/wine-run.sh" --win64 "$@" || status=$?
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
exit "$status"
