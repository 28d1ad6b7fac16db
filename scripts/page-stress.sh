#!/usr/bin/env bash
# Repeats the page's heap-checked stress test (plexwrap_page_stress_test: parameters set from another
# thread while pages come and go, under Wine's heap checks, judged on the test's own process) for a
# given number of minutes in each width named, one width after the other. Not part of
# scripts/test.sh. Build the widths first (scripts/build.sh win64 win32).
#   scripts/page-stress.sh MINUTES [win64] [win32]     (both widths when none is named)
# Each run's output is kept in build/<preset>/page-stress/run-N.log; the failed runs' logs stay, the
# passed ones are removed. Ends with one line per width, "<preset>: R runs, P passed, F failed in M
# minutes", and a non-zero exit when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
  echo "usage: scripts/page-stress.sh MINUTES [win64] [win32]" >&2
  exit 2
fi
shift
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(win64 win32)
for preset in "${widths[@]}"; do
  case "$preset" in
    win32 | win64) ;;
    *) echo "page-stress: unknown width '$preset' (win64 or win32)" >&2; exit 2 ;;
  esac
done
# One virtual X server for all runs, unless there is a display.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$minutes" "${widths[@]}"
fi

export KS_WINEPREFIX="${KS_WINEPREFIX:-$PWD/build/wineprefix}"
export KS_WINEPREFIX32="${KS_WINEPREFIX32:-$PWD/build/wineprefix32}"
summary=()
failed_any=0
for preset in "${widths[@]}"; do
  prefix=$KS_WINEPREFIX
  [ "$preset" = win64 ] || prefix=$KS_WINEPREFIX32
  logs="build/$preset/page-stress"
  mkdir -p "$logs"
  runs=0
  passed=0
  failed=0
  start=$(date +%s)
  end=$((start + minutes * 60))
  while [ "$(date +%s)" -lt "$end" ]; do
    runs=$((runs + 1))
    log="$logs/run-$runs.log"
    if ctest --preset "$preset" -R '^plexwrap_page_stress_test$' --output-on-failure >"$log" 2>&1 &&
      grep -q '100% tests passed' "$log"; then
      passed=$((passed + 1))
      rm -f "$log"
    else
      failed=$((failed + 1))
      echo "page-stress: $preset run $runs failed, see $log"
    fi
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  done
  spent=$((($(date +%s) - start) / 60))
  line="$preset: $runs runs, $passed passed, $failed failed in $spent minutes"
  echo "page-stress: $line"
  summary+=("$line")
  [ "$failed" -eq 0 ] || failed_any=1
done
printf '%s\n' "${summary[@]}"
exit "$failed_any"
