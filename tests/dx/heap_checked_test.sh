#!/usr/bin/env bash
# The heap-checked runner judges the test's own process only: a table of Wine-like sessions (what the
# session's processes print on standard error, and the test program's own exit status), each with
# the verdict the suite must reach: a run fails when the runner's status is not 0 or its output
# matches the suite's failure pattern (ctest's FAIL_REGULAR_EXPRESSION, given as the argument).
#   heap_checked_test.sh FAIL_PATTERN
set -u
runner="$(dirname "$0")/heap_checked.sh"
pattern=${1:?usage: heap_checked_test.sh FAIL_PATTERN}
failures=0

# check NAME WANT SCRIPT: runs SCRIPT under the runner; WANT is "passes" or "fails".
check() {
  local name=$1 want=$2 script=$3 output status got=passes
  output=$("$runner" bash -c "$script" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || grep -q -E -e "$pattern" <<<"$output"; then
    got=fails
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: the run $got (status $status), it should have been: $want"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $name: $got"
  fi
}

other='echo "0038:003c:err:heap:validate_free_block free block 0x1234 overwritten" >&2'
own='echo "0024:0028:err:heap:validate_used_block invalid block tail" >&2'
name='echo "0024:0028:heap-checked process: 0024" >&2'

check "a complaint of the device-driver host before the test starts" passes "$other; $name; echo ok"
check "a complaint of another process while the test runs" passes "$name; $other; echo ok"
check "a complaint of the test process" fails "$name; $own"
check "a complaint of the test process printed before it names itself" fails "$own; $name"
check "a complaint from a program that never names itself" fails "$other"
check "a failing program with no complaint" fails "$name; exit 3"
check "a clean run" passes "$name; echo ok"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "heap-checked runner: every case judged as expected"
