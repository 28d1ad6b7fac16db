#!/usr/bin/env bash
# Prints a wine prefix's state for comparing: every file and folder under drive_c with its size,
# and the registry's keys and values without the times wine stamps on them.
# usage: prefix_snapshot.sh PREFIX
set -euo pipefail
prefix=$1
cd "$prefix"
find drive_c \( -type f -printf 'file %p %s\n' \) -o \( -type d -printf 'dir  %p\n' \) -o \( -type l -printf 'link %p\n' \) |
  LC_ALL=C sort
for hive in system.reg user.reg userdef.reg; do
  # Key lines carry a modification time after the name; "#time=" lines repeat it.
  sed -e 's/^\(\[.*\]\) [0-9]*$/\1/' -e '/^#time=/d' "$hive" | sed "s|^|$hive |"
done
