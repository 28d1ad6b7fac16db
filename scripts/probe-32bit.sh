#!/usr/bin/env bash
# Tells whether this machine's kernel starts 32-bit x86 programs: assembles and runs a program of a
# few instructions that only exits. Exit status 0 when it ran; otherwise prints the reason and
# exits 1.
set -uo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '%s\n' '.globl _start' '_start:' '  movl $1, %eax' '  xorl %ebx, %ebx' '  int $0x80' >"$dir/exit.s"
if ! as --32 -o "$dir/exit.o" "$dir/exit.s" 2>"$dir/log" || ! ld -m elf_i386 -o "$dir/exit" "$dir/exit.o" 2>>"$dir/log"; then
  echo "cannot build the 32-bit probe: $(tr '\n' ' ' <"$dir/log")"
  exit 1
fi
if ! "$dir/exit" 2>"$dir/log"; then
  reason=$(tr '\n' ' ' <"$dir/log")
  echo "this machine's kernel cannot start 32-bit programs (${reason:-the probe did not run})"
  exit 1
fi
exit 0
