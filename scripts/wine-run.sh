#!/usr/bin/env bash
# Runs a Windows program under wine64 in the suite's throwaway prefix (build/wineprefix), never in
# the user's own. The prefix is created on first use.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${KS_WINEPREFIX:-$here/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
"$here/scripts/wine-prefix.sh" >/dev/null
exec wine "$@"
