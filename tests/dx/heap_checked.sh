#!/usr/bin/env bash
# Runs a test program (with its emulator) under Wine with every heap call checked (WINEDEBUG=+heap):
# a write into freed memory or past a block's end makes Wine report an "err:heap" line.
#
# Only the test's own process is judged. The checks reach every process of the Wine session, and
# the session's own processes (the device-driver host loading its drivers while the session starts,
# the services) have complaints of their own that say nothing about ours. Every line of Wine's output
# carries its process's identifier (+pid); the test program names its own at its start ("heap-checked
# process: 0024"), and a heap complaint of that process is reported as "heap-checked:
# fault in the test process" and fails the run. Complaints of other processes are passed on, marked as
# not judged. Should the program never name itself, every complaint counts as its own.
#
# Of Wine's debug output only the heap's complaints are passed on (its trace would run to
# megabytes), and a crash starts no debugger, so that the program ends and the test fails at once.
set -u
export WINEDEBUG=+heap,+pid
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winedbg.exe=d"
verdict=$(mktemp)
trap 'rm -f "$verdict"' EXIT
# Standard output goes straight on; standard error through the judge.
{
  "$@" 2>&1 1>&3 3>&- | grep -a -v -e ':trace:heap:' -e ':fixme:' | awk -v verdict="$verdict" '
    # The count starts as a number: an unset one would index the held lines by "" rather than 0.
    BEGIN { held = 0 }
    function judge(line, pid) {
      if (own == "" || pid == own) {
        print "heap-checked: fault in the test process: " line
        faults++
      } else {
        print "heap-checked: (another process of the Wine session, " pid ", not judged) " line
      }
    }
    /heap-checked process: [0-9a-f]+/ {
      match($0, /heap-checked process: [0-9a-f]+/)
      own = substr($0, RSTART + 22, RLENGTH - 22)
      for (i = 0; i < held; i++) judge(heldLine[i], heldPid[i])
      held = 0
      print
      next
    }
    /^[0-9a-f]+:[0-9a-f]+:err:heap/ {
      pid = substr($0, 1, index($0, ":") - 1)
      if (own == "") { heldLine[held] = $0; heldPid[held] = pid; held++ } else judge($0, pid)
      next
    }
    { print }
    END {
      for (i = 0; i < held; i++) judge(heldLine[i], heldPid[i])
      print faults + 0 > verdict
    }' >&2
  status=${PIPESTATUS[0]}
} 3>&1
faults=$(cat "$verdict" 2>/dev/null || echo 0)
if [ "${faults:-0}" != 0 ]; then
  echo "heap-checked: $faults heap complaint(s) of the test process" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
