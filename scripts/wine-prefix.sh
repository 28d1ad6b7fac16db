#!/usr/bin/env bash
# Creates the throwaway wine prefix once (WINEPREFIX must be set) and turns off the crash dialog,
# so that a failing test ends instead of waiting for a click.
set -euo pipefail
: "${WINEPREFIX:?}"
if [ -f "$WINEPREFIX/.ks-ready" ]; then
  exit 0
fi
mkdir -p "$(dirname "$WINEPREFIX")"
lock="$WINEPREFIX.lock"
exec 9>"$lock"
flock 9
if [ ! -f "$WINEPREFIX/.ks-ready" ]; then
  echo "wine-prefix: creating the Wine prefix $WINEPREFIX (once; this takes about half a minute)" >&2
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 || true
  WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  # No window manager runs in the virtual X server: windows are not left for one to manage.
  WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.ks-ready"
fi
