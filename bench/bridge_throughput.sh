#!/usr/bin/env bash
# The whole DirectShow graph's throughput under wine64 with the effect in process and in a helper
# process (Isolate=1), in one run: plexgraph streams a stereo float signal in samples of 1024 frames
# through Plexwrap.dll (created from the DLL, no registration) wrapping one of our effects, and
# reports frames per second, the multiple of real time at 44.1 kHz and the bridged run's share.
# Usage: bench/bridge_throughput.sh [EFFECT [SECONDS]]   (defaults: KSTremolo 60)
# Needs the win64 build (scripts/build.sh win64).
# The bridged run hands every sample to another process and back; on a virtual machine a hand-over
# to a thread on the other processor is slow, whether that processor idles (it must be woken) or
# runs something else, so the figures swing with the machine's state. For figures of the code
# rather than of the machine, also run it on one processor:
#   taskset -c 0 bench/bridge_throughput.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
effect=${1:-KSTremolo}
seconds=${2:-60}
work="$root/build/bench-bridge"
rm -rf "$work"
mkdir -p "$work"
cp build/win64/bin/Plexwrap.dll build/win64/bin/plexwrap-bridge.exe "build/win64/bin/$effect.dll" "$work/"
printf '%s\r\n' '[Effect1]' "Name=In process $effect" "Dll=$effect.dll" \
  'FilterClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0FC1}' \
  '[Effect2]' "Name=Bridged $effect" "Dll=$effect.dll" 'Isolate=1' \
  'FilterClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0FC2}' >"$work/Plexwrap.ini"
# A stereo 32-bit float WAV file of a sweeping tone.
python3 - "$work/signal.wav" "$seconds" <<'PY'
import math, struct, sys
path, seconds = sys.argv[1], int(sys.argv[2])
rate, frames = 44100, 44100 * int(sys.argv[2])
data = bytearray()
for i in range(frames):
    v = 0.5 * math.sin(2 * math.pi * (220 + 0.01 * (i % 44100)) * i / rate)
    data += struct.pack('<ff', v, -v)
fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
with open(path, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
    f.write(b'data' + struct.pack('<I', len(data)) + data)
PY
winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
export KS_WINEPREFIX="${KS_WINEPREFIX:-$root/build/wineprefix}"
printf '%-12s %12s %12s\n' run frames/s "x real time"
declare -A rates
for run in "in-process C1" "bridged C2"; do
  read -r name suffix <<<"$run"
  line=$(scripts/wine-run.sh build/win64/bin/plexgraph.exe --dll "$(winpath "$work/Plexwrap.dll")" \
    --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F$suffix}" --block 1024 --repeat 3 \
    "$(winpath "$work/signal.wav")" "$(winpath "$work")\\out-$name.wav" | grep 'frames/s')
  rate=$(sed -E 's/.*frames\/s ([0-9]+).*/\1/' <<<"$line")
  rates[$name]=$rate
  printf '%-12s %12s %12s\n' "$name" "$rate" "$(awk -v r="$rate" 'BEGIN { printf "%.0f", r / 44100 }')"
done
cmp -s "$work/out-in-process.wav" "$work/out-bridged.wav" && echo "outputs identical" || echo "outputs DIFFER"
awk -v a="${rates[in-process]}" -v b="${rates[bridged]}" \
  'BEGIN { printf "bridged frames/s over in-process frames/s: %.2f\n", b / a }'
