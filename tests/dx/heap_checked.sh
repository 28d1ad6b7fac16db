#!/usr/bin/env bash
# Runs a test program (with its emulator) under Wine with every heap call checked (WINEDEBUG=+heap):
# a write into freed memory stops the program with an "err:heap" line. Of Wine's debug output only
# the heap's complaints are passed on (its trace would run to megabytes), and a crash starts no
# debugger, so that the program ends and the test fails at once.
set -u
export WINEDEBUG=+heap
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winedbg.exe=d"
# Standard output goes straight on; standard error through the filter.
{ "$@" 2>&1 1>&3 3>&- | grep -a -v -e ':trace:heap:' -e ':fixme:' >&2; status=${PIPESTATUS[0]}; } 3>&1
exit "$status"
