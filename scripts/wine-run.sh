#!/usr/bin/env bash
# Runs a Windows program under Wine in the suite's throwaway prefix, never in the user's own.
#   scripts/wine-run.sh [--win32 | --win64] PROGRAM [ARGS...]
# --win64 (the default) uses the 64-bit prefix build/wineprefix (or $KS_WINEPREFIX); --win32 uses a
# 32-bit prefix of its own, build/wineprefix32 (or $KS_WINEPREFIX32), so that 32-bit programs run
# exactly as on 32-bit Windows. A prefix is created on first use. Without a display (no $DISPLAY),
# the program gets a virtual X server of its own for its windows and message boxes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
arch=win64
case "${1:-}" in
  --win32) arch=win32; shift ;;
  --win64) shift ;;
esac
if [ "$arch" = win32 ]; then
  export WINEPREFIX="${KS_WINEPREFIX32:-$here/build/wineprefix32}"
else
  export WINEPREFIX="${KS_WINEPREFIX:-$here/build/wineprefix}"
fi
export WINEARCH=$arch
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
"$here/scripts/wine-prefix.sh" >/dev/null
if [ -n "${DISPLAY:-}" ]; then
  exec wine "$@"
fi
# A desktop process left behind would keep this display after it is gone: the prefix's server is
# stopped when the program ends, inside the virtual X server, so that no Wine process sees its
# display vanish ("X connection to :99 broken").
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'status=0; wine "$@" || status=$?; wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; exit "$status"' \
  wine-run "$@" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
