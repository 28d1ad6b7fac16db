#!/usr/bin/env bash
# The main job: installs what is missing, builds what the demo runs (the effects, plexrender and
# the signal generator natively, the 64-bit adapter and plexgraph, the shipped 32-bit DLLs and the
# setup program; no tests), renders a generated test signal through each effect with several
# programs and settings, natively with plexrender and through the DirectShow graph with the
# wrapped effects under wine64, and makes build/demo/index.html: what each render is, players for
# it and the dry signal, and their spectrograms and waveforms side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
scripts/install-deps.sh
effects=(KSTremolo KSLoFi KSOverdrive Caromel Vorlune)
scripts/build.sh native --target "${effects[@]}" plexrender demosignal
# The setup program carries the 64-bit set too: its build brings build/win64 up to date first.
scripts/build.sh win32 --target "${effects[@]}" Plexwrap plexwrap-manager quorvex-setup
scripts/build.sh win64 --target "${effects[@]}" Plexwrap plexwrap-manager plexgraph

bin=build/native/bin
out=build/demo
# Everything of an earlier run goes but the pictures, which are made again only for renders that
# came out differently.
mkdir -p "$out"
find "$out" -mindepth 1 -maxdepth 1 ! -name pictures -exec rm -rf {} +
"$bin/demosignal" "$out/signal.wav" 4
echo "wrote $out/signal.wav (the dry signal)"
# What the page shows: one line per render (section, file, what it is, how it was made).
manifest="$out/renders.tsv"
: >"$manifest"

# The effect's settings as it shows them itself ("Frequency 12.00 Hz, Depth 100 %, ..."), after
# the same program, files and parameters as the render.
settings() {  # settings EFFECT [plexrender options...]
  local effect=$1
  shift
  "$bin/plexrender" "$bin/$effect.so" -q "$@" --list |
    awk '/^Parameters:/ { on = 1; next } /^Programs:/ { on = 0 }
         on { name = substr($0, 8, 24); shown = substr($0, 33, 12); label = substr($0, 46, 8)
              gsub(/^ +| +$/, "", name); gsub(/^ +| +$/, "", shown); gsub(/^ +| +$/, "", label)
              printf "%s%s %s%s", sep, name, shown, (label == "" ? "" : " " label); sep = ", " }'
}

render() {  # render EFFECT NAME "WHAT IT IS" [plexrender options...]
  local effect=$1 name=$2 what=$3
  shift 3
  local render_options=() setting_options=() a
  for a in "$@"; do
    render_options+=("$a")
  done
  # The settings line leaves out what only concerns the render (block mode, format, tail).
  local skip=0
  for a in "$@"; do
    if [ $skip -eq 1 ]; then skip=0; continue; fi
    case $a in
      --fixed | --float | --16bit | --keep-delay) ;;
      --tail | -b | --block) skip=1 ;;
      *) setting_options+=("$a") ;;
    esac
  done
  "$bin/plexrender" "$bin/$effect.so" -q -i "$out/signal.wav" -o "$out/$name.wav" "${render_options[@]}"
  printf '%s\t%s\t%s\t%s\t%s\n' "$effect" "$name.wav" "$what" \
    "$(settings "$effect" "${setting_options[@]}")" "plexrender $effect.so $*" >>"$manifest"
  echo "wrote $out/$name.wav ($what)"
}

echo "== KSTremolo"
"$bin/plexrender" "$bin/KSTremolo.so" --list
render KSTremolo tremolo-default "KSTremolo, program 0 as it starts: its default settings"
render KSTremolo tremolo-square-inverse "KSTremolo, program 1: square wave, about 7 Hz, full depth, stereo inverted" \
  -p 1 -s Frequency=0.6 -s Depth=1 -s Tremolo=0.3 -s Stereo=1
render KSTremolo tremolo-slow-saw-fixed \
  "KSTremolo, program 2, in fixed blocks of 128 frames: a slow (0.46 Hz) rising saw at 80 % depth" \
  --fixed -p 2 -s 0=0.15 -s 1=0.8 -s 2=0.5
"$bin/plexrender" "$bin/KSTremolo.so" -s Depth=1 -s Tremolo=0.75 --save-fxp "$out/deep.fxp"
echo "wrote $out/deep.fxp (a preset: full depth, exponential rise)"
"$bin/plexrender" "$bin/KSTremolo.so" -p 3 -s Depth=1 -s Frequency=0.25 -s Tremolo=0.3 --save-fxb "$out/tremolo.fxb"
echo "wrote $out/tremolo.fxb (a bank: program 3 set to a square wave of about 1.3 Hz at full depth)"
render KSTremolo tremolo-from-preset "KSTremolo with the preset deep.fxp loaded: full depth, exponential rise (EXP UP)" \
  --load-fxp "$out/deep.fxp"
render KSTremolo tremolo-from-bank \
  "KSTremolo with the bank tremolo.fxb loaded back, program 3 chosen: square wave, about 1.3 Hz, full depth" \
  -p 3 --load-fxb "$out/tremolo.fxb"

echo "== KSOverdrive"
render KSOverdrive overdrive-default "KSOverdrive, program 0 as it starts: its default settings"
render KSOverdrive overdrive-crunch "KSOverdrive, program 3: drive 24 of 99, 80 % wet, 3 dB quieter" \
  -p 3 -s Drive=0.5 -s Depth=0.8 -s Volume=0.7
render KSOverdrive overdrive-fuzz-float "KSOverdrive at full drive (99), 6 dB quieter, written as 32-bit float" \
  --float -s 0=1.0 -s 2=0.5

echo "== KSLoFi"
render KSLoFi lofi-default "KSLoFi, program 0 as it starts: its default settings"
render KSLoFi lofi-8bit-11k "KSLoFi: 8 bits at about 10.9 kHz, no interpolation" -s 0=0.43 -s 1=0.27
render KSLoFi lofi-4bit-interpolated "KSLoFi: 4 bits at about 4.1 kHz, interpolated" \
  -s 0=0.15 -s 1=0.1 -s 2=1

echo "== Caromel"
render Caromel caromel-default "Caromel, program 0 as it starts, with 2 s of echo tail after the signal" --tail 2
render Caromel caromel-long-echo "Caromel, program 1: 608 ms delay, 60 % feedback, 80 % distortion, 2 s tail" \
  -p 1 --tail 2 -s 4=0.6 -s 5=0.8 -s 3=0.8

echo "== Vorlune"
render Vorlune vorlune-default "Vorlune, program 0 as it starts: its default settings"
render Vorlune vorlune-metal "Vorlune: a very short comb delay (Fx 6 %) with 95 % feedback: a metallic ring" -s 0=0.05 -s 1=0.95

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
# Wine's programs run inside one virtual X server; the prefix's server is stopped before the X
# server goes, so that no Wine process loses its display on the way out.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  dx=$1 out=$2 plexgraph=$3 manifest=$4
  winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
  graph() {  # graph FILE "WHAT IT IS" "SETTINGS" [plexgraph options...]
    local file=$1 what=$2 settings=$3
    shift 3
    scripts/wine-run.sh "$plexgraph" --quiet "$@" "$(winpath "$out/signal.wav")" "$(winpath "$out")\\$file"
    printf "%s\t%s\t%s\t%s\t%s\n" "Plexwrap (DirectShow graph, wine64)" "$file" "$what" "$settings" \
      "plexgraph $*" >>"$manifest"
    echo "wrote $out/$file ($what)"
  }
  scripts/wine-run.sh regsvr32 /s "$(winpath "$dx/Plexwrap.dll")"
  echo "registered $dx/Plexwrap.dll (regsvr32)"
  tremolo="{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}"
  scripts/wine-run.sh "$plexgraph" --clsid "$tremolo" --list
  graph plexgraph-tremolo.wav "KSTremolo.dll wrapped by Plexwrap.dll, created by class identifier" \
    "the effect'"'"'s default settings" --clsid "$tremolo"
  graph plexgraph-tremolo-automated.wav \
    "KSTremolo.dll wrapped, automated by the host: full depth from the start, the rate falling at 1 s and rising at 2 s, the waveform changing at 3 s" \
    "envelope points (parameter:seconds:value) 1:0:1, 0:1:0.2, 0:2:0.8, 2:3:0.5" \
    --clsid "$tremolo" --envelope 1:0:1 --envelope 0:1:0.2 --envelope 0:2:0.8 --envelope 2:3:0.5 \
    --save-state "$(winpath "$out")\\tremolo-project.state"
  echo "wrote $out/tremolo-project.state (the filter'"'"'s state as a host project keeps it)"
  graph plexgraph-tremolo-from-state.wav \
    "KSTremolo.dll wrapped, with the saved project state tremolo-project.state loaded back" \
    "as the automated render left them" --clsid "$tremolo" --load-state "$(winpath "$out")\\tremolo-project.state"
  graph plexgraph-overdrive-fixed.wav "KSOverdrive.dll wrapped, in fixed blocks of 128 frames (FixedBlocks=1)" \
    "the effect'"'"'s default settings" --clsid "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F03}"
  WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true
' demo "$dx" "$out" "$winbin/plexgraph.exe" "$manifest"
WINEPREFIX="$KS_WINEPREFIX" wineserver -k 2>/dev/null || true

echo "== the page"
scripts/demo-page.sh "$out" "$manifest"
echo "demo: the shipped 32-bit DLLs and the setup program are in build/win32/bin:"
ls -1 build/win32/bin/*.dll build/win32/bin/quorvex-setup.exe
echo "demo: done in $(($(date +%s) - started)) s"
echo "demo: open $PWD/$out/index.html"
