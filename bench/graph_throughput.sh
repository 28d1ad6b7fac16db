#!/usr/bin/env bash
# The whole DirectShow graph's throughput under wine64: plexgraph streams a generated signal through
# Plexwrap.dll (created from the DLL, no registration needed) wrapping one of our effects, in each
# sample format, and reports frames per second and the multiple of real time at 44.1 kHz.
# Usage: bench/graph_throughput.sh [EFFECT [SECONDS [BLOCK]]]   (defaults: KSTremolo 60 1024)
# Needs the native and win64 builds (scripts/build.sh native win64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
effect=${1:-KSTremolo}
seconds=${2:-60}
block=${3:-1024}
work="$root/build/bench-graph"
rm -rf "$work"
mkdir -p "$work"
cp build/win64/bin/Plexwrap.dll "build/win64/bin/$effect.dll" "$work/"
printf '%s\r\n' '[Effect1]' "Name=Bench $effect" "Dll=$effect.dll" \
  'FilterClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0FB1}' >"$work/Plexwrap.ini"
build/native/bin/demosignal "$work/signal16.wav" "$seconds" >/dev/null
winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
export KS_WINEPREFIX="${KS_WINEPREFIX:-$root/build/wineprefix}"
printf '%-14s %12s %12s\n' format frames/s "x real time"
for mode in "pcm16 stereo" "float stereo"; do
  read -r kind layout <<<"$mode"
  input="$work/signal16.wav"
  if [ "$kind" = float ]; then
    input="$work/signal-float.wav"
    build/native/bin/plexrender build/native/bin/KSTremolo.so -s Depth=0 --float -q \
      -i "$work/signal16.wav" -o "$input" >/dev/null
  fi
  line=$(scripts/wine-run.sh build/win64/bin/plexgraph.exe --dll "$(winpath "$work/Plexwrap.dll")" \
    --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0FB1}" --block "$block" --repeat 3 \
    "$(winpath "$input")" "$(winpath "$work")\\out.wav" | grep 'frames/s')
  rate=$(sed -E 's/.*frames\/s ([0-9]+).*/\1/' <<<"$line")
  printf '%-14s %12s %12s\n' "$kind $layout" "$rate" "$(awk -v r="$rate" 'BEGIN { printf "%.0f", r / 44100 }')"
done
