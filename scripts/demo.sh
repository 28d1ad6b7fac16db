#!/usr/bin/env bash
# The main job: installs what is missing, builds every preset, then renders a generated test signal
# through each effect with several programs and settings into WAV files under build/demo/, with
# plexrender, the command-line renderer built on the adapter's VST host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

bin=build/native/bin
out=build/demo
rm -rf "$out"
mkdir -p "$out"
"$bin/demosignal" "$out/signal.wav" 4
echo "wrote $out/signal.wav (the dry signal)"

render() {  # render EFFECT NAME [plexrender options...]
  local effect=$1 name=$2
  shift 2
  "$bin/plexrender" "$bin/$effect.so" -q -i "$out/signal.wav" -o "$out/$name.wav" "$@"
  echo "wrote $out/$name.wav"
}

echo "== KSTremolo"
"$bin/plexrender" "$bin/KSTremolo.so" --list
render KSTremolo tremolo-default
render KSTremolo tremolo-square-inverse -p 1 -s Frequency=0.6 -s Depth=1 -s Tremolo=0.3 -s Stereo=1
render KSTremolo tremolo-slow-saw-fixed --fixed -p 2 -s 0=0.15 -s 1=0.8 -s 2=0.5
"$bin/plexrender" "$bin/KSTremolo.so" -s Depth=1 -s Tremolo=0.75 --save-fxp "$out/deep.fxp" --save-fxb "$out/tremolo.fxb"
render KSTremolo tremolo-from-preset --load-fxp "$out/deep.fxp"

echo "== KSOverdrive"
render KSOverdrive overdrive-default
render KSOverdrive overdrive-crunch -p 3 -s Drive=0.5 -s Depth=0.8 -s Volume=0.7
render KSOverdrive overdrive-fuzz-float --float -s 0=1.0 -s 2=0.5

echo "== KSLoFi"
render KSLoFi lofi-default
render KSLoFi lofi-8bit-11k -s 0=0.43 -s 1=0.27
render KSLoFi lofi-4bit-interpolated -s 0=0.15 -s 1=0.1 -s 2=1

echo "== Caromel"
render Caromel caromel-default --tail 2
render Caromel caromel-long-echo -p 1 --tail 2 -s 4=0.6 -s 5=0.8 -s 3=0.8

echo "== Vorlune"
render Vorlune vorlune-default
render Vorlune vorlune-metal -s 0=0.05 -s 1=0.95

echo "== Plexwrap in a DirectShow graph (wine64, throwaway prefix build/demo-wineprefix)"
# The adapter and the effect it wraps sit in one folder with a Plexwrap.ini that names the effect;
# regsvr32 registers both the built-in entry and this one, and plexgraph creates the adapter by its
# class identifier through COM and streams the demo signal through the system's filter graph.
winbin=build/win64/bin
dx="$out/plexwrap"
mkdir -p "$dx"
cp "$winbin/Plexwrap.dll" "$winbin/KSTremolo.dll" "$winbin/KSOverdrive.dll" "$dx/"
printf '%s\r\n' '[Effect1]' 'Name=Plex Tremolo' 'Dll=KSTremolo.dll' \
  'FilterClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}' 'PageClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F02}' \
  '[Effect2]' 'Name=Plex Overdrive' 'Dll=KSOverdrive.dll' 'FixedBlocks=1' \
  'FilterClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F03}' 'PageClsid={5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F04}' \
  >"$dx/Plexwrap.ini"
export KS_WINEPREFIX="$PWD/build/demo-wineprefix"
WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
  scripts/wine-run.sh regsvr32 /s "$(winpath "$1/Plexwrap.dll")"
  echo "registered $1/Plexwrap.dll (regsvr32)"
  scripts/wine-run.sh "$3" --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}" \
    "$(winpath "$2/signal.wav")" "$(winpath "$2")\\plexgraph-tremolo.wav"
  echo "wrote $2/plexgraph-tremolo.wav (KSTremolo.dll wrapped by Plexwrap.dll)"
  scripts/wine-run.sh "$3" --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}" --list
  scripts/wine-run.sh "$3" --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}" \
    --envelope 1:0:1 --envelope 0:1:0.2 --envelope 0:2:0.8 --envelope 2:3:0.5 \
    --save-state "$(winpath "$2")\\tremolo-project.state" \
    "$(winpath "$2/signal.wav")" "$(winpath "$2")\\plexgraph-tremolo-automated.wav"
  echo "wrote $2/plexgraph-tremolo-automated.wav (depth, rate and shape automated) and $2/tremolo-project.state"
  scripts/wine-run.sh "$3" --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}" \
    --load-state "$(winpath "$2")\\tremolo-project.state" \
    "$(winpath "$2/signal.wav")" "$(winpath "$2")\\plexgraph-tremolo-from-state.wav"
  echo "wrote $2/plexgraph-tremolo-from-state.wav (the saved project state loaded back)"
  scripts/wine-run.sh "$3" --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F03}" \
    "$(winpath "$2/signal.wav")" "$(winpath "$2")\\plexgraph-overdrive-fixed.wav"
  echo "wrote $2/plexgraph-overdrive-fixed.wav (KSOverdrive.dll wrapped, fixed 128-frame blocks)"
  WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true
' demo "$dx" "$out" "$winbin/plexgraph.exe"
WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true

echo "demo: the shipped 32-bit DLLs are in build/win32/bin:"
ls -1 build/win32/bin/*.dll
