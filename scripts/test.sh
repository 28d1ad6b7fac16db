#!/usr/bin/env bash
# Runs every test: native unit tests (plain, with the address and undefined-behaviour sanitizers,
# and with the thread sanitizer), short runs of the preset and bank reader fuzzer and of the state
# stream body fuzzer, and the Windows tests of both widths: the shipped 32-bit build under 32-bit
# Wine and the 64-bit build under wine64, each in a throwaway prefix of its own inside a virtual X
# server (for windows and message boxes). Ends with a pass/fail summary and a non-zero exit on any
# failure; a suite that cannot run on this machine is named as skipped, never counted as passed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

presets=(native native-asan native-tsan win32 win64)
# The CI build: every compiler and linker warning is an error, so the tree stays warning-free.
export KS_WERROR=ON
passed=0
failed=0
failures=()
skipped=()

for preset in "${presets[@]}"; do
  echo "== build $preset"
  if ! scripts/build.sh "$preset"; then
    failed=$((failed + 1))
    failures+=("build $preset")
  fi
done

# run_ctest PRESET [WRAPPER...]: runs a preset's tests (inside WRAPPER when given) and counts them;
# $ctest_args, when set, narrows the run.
ctest_args=()
run_ctest() {
  local preset=$1
  shift
  echo "== test $preset"
  local log
  log=$(mktemp)
  "$@" ctest --preset "$preset" "${ctest_args[@]}" 2>&1 | tee "$log"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    failures+=("ctest $preset: no result")
  else
    local total bad
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
    # ctest counts a skipped test as passed; here it is named as skipped instead.
    local name
    local skips=0
    while read -r name; do
      skips=$((skips + 1))
      skipped+=("$preset: $name")
    done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log")
    passed=$((passed + total - bad - skips))
    failed=$((failed + bad))
    [ "$bad" -eq 0 ] || failures+=("ctest $preset: $bad failed")
  fi
  rm -f "$log"
}

run_ctest native
run_ctest native-asan
run_ctest native-tsan

echo "== fuzz the preset and bank readers (short run; see tests/host/fuzz)"
if tests/host/fuzz/run_fuzz.sh "${KS_FUZZ_SECONDS:-30}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  failures+=("fuzz run")
fi

echo "== fuzz the state stream body reader (short run; see tests/transform/fuzz)"
if tests/transform/fuzz/run_fuzz.sh "${KS_FUZZ_SECONDS:-30}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  failures+=("state body fuzz run")
fi

# The Windows tests get their throwaway prefixes to themselves: a wine desktop left running from
# another display would swallow their windows.
export KS_WINEPREFIX="$PWD/build/wineprefix"
export KS_WINEPREFIX32="$PWD/build/wineprefix32"
if reason=$(scripts/probe-32bit.sh); then
  WINEPREFIX="$KS_WINEPREFIX32" wineserver -k 2>/dev/null || true
  run_ctest win32 xvfb-run -a -s "-screen 0 1280x1024x24"
  WINEPREFIX="$KS_WINEPREFIX32" wineserver -k 2>/dev/null || true
else
  # What needs no Windows to run is still checked: the DLLs' export and import tables.
  ctest_args=(-R '^(exports|imports)_')
  run_ctest win32
  ctest_args=()
  skipped+=("the 32-bit Windows suite under 32-bit Wine (ctest --preset win32): $reason")
fi
WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true
run_ctest win64 xvfb-run -a -s "-screen 0 1280x1024x24"
WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true

echo
echo "== summary"
for f in "${failures[@]}"; do
  echo "FAILED: $f"
done
for s in "${skipped[@]}"; do
  echo "SKIPPED: $s"
done
echo "$passed passed, $failed failed, ${#skipped[@]} skipped"
[ "$failed" -eq 0 ]
