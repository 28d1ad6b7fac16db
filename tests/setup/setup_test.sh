#!/usr/bin/env bash
# The setup program as an administrator deploys it, in a throwaway wine prefix of its own: silent
# installation, the files in place (the same bytes as the build's), Plexwrap.ini with the five
# effects and the adapter registered in each width (its filter created by class identifier through
# COM and streamed through with plexgraph); a second installation into other VST folders (the
# effects move, their entries follow with the same classes); a third into another install folder,
# which is refused; then the silent uninstaller, after which the prefix's files and registry are as
# they were before the first installation. Last, a setup whose manager step fails ends with a
# non-zero exit status and the reason in its log.
# usage: setup_test.sh SETUP WIN32_BIN WIN64_BIN PREFIX ARCH(win64|win32)
set -euo pipefail
setup=$1
bin32=$2
bin64=$3
prefix=$4
arch=$5
here=$(cd "$(dirname "$0")" && pwd)

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# No desktop menu entries for the setup's shortcuts: nothing may be written outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
step() { echo "== $*"; }

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
step "fresh $arch prefix $prefix"
wineboot --init >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Settled as it will be when compared again: a program run in a console of its own (as the setup
# runs the manager; wine keeps its console settings the first time), then a start of the system.
wine start /wait cmd /c exit >/dev/null 2>&1 || true
wineserver -w
wine wineboot -r >/dev/null 2>&1 || true
wineserver -w
"$here/prefix_snapshot.sh" "$prefix" >"$prefix.before"

drive=$prefix/drive_c
effects=(KSTremolo KSLoFi KSOverdrive Caromel Vorlune)
check_same() { # installed file, built file
  if ! cmp -s "$1" "$2"; then fail "$1 is not the built $2"; fi
}
widths=(32)
if [ "$arch" = win64 ]; then
  widths+=(64)
fi
wav=$prefix.in.wav
{
  printf 'RIFF\x04\x59\x01\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00'
  printf 'data\x20\x58\x01\x00'
  head -c 88096 /dev/urandom
} >"$wav"

# The installation with its effects in VST32 and (on 64-bit Windows) VST64, folders below C:\Audio:
# the files, Plexwrap.ini beside each width's adapter wrapping them, their classes in that width's
# registry view, and a filter created from them by class identifier. Each width's classes are kept
# in $prefix.classes<width> the first time and must stay the same afterwards.
check_installation() { # VST32 VST64
  local vst32=$1 vst64=$2 e width folder ini vst plexgraph clsid server list want out
  for e in "${effects[@]}"; do
    check_same "$drive/Audio/$vst32/$e.dll" "$bin32/$e.dll"
  done
  check_same "$drive/Quorvex/Plexwrap/Plexwrap.dll" "$bin32/Plexwrap.dll"
  check_same "$drive/Quorvex/Plexwrap/plexwrap-manager.exe" "$bin32/plexwrap-manager.exe"
  check_same "$drive/Quorvex/Plexwrap/plexwrap-bridge.exe" "$bin32/plexwrap-bridge.exe"
  [ -f "$drive/Quorvex/Plexwrap/Uninstall.exe" ] || fail "no uninstaller"
  [ -f "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvex/Plexwrap Manager.lnk" ] ||
    fail "no Start menu entry for all users"
  if [ "$arch" = win64 ]; then
    for e in "${effects[@]}"; do
      check_same "$drive/Audio/$vst64/$e.dll" "$bin64/$e.dll"
    done
    check_same "$drive/Quorvex/Plexwrap/x64/Plexwrap.dll" "$bin64/Plexwrap.dll"
    check_same "$drive/Quorvex/Plexwrap/x64/plexwrap-manager.exe" "$bin64/plexwrap-manager.exe"
    check_same "$drive/Quorvex/Plexwrap/x64/plexwrap-bridge.exe" "$bin64/plexwrap-bridge.exe"
  else
    [ ! -e "$drive/Quorvex/Plexwrap/x64" ] || fail "64-bit files on 32-bit Windows"
    [ ! -e "$drive/Audio/$vst64" ] || fail "a 64-bit VST folder on 32-bit Windows"
  fi
  for width in "${widths[@]}"; do
    if [ "$width" = 32 ]; then
      folder='C:\Quorvex\Plexwrap' ini=$drive/Quorvex/Plexwrap/Plexwrap.ini vst="C:\\Audio\\$vst32" plexgraph=$bin32/plexgraph.exe
    else
      folder='C:\Quorvex\Plexwrap\x64' ini=$drive/Quorvex/Plexwrap/x64/Plexwrap.ini vst="C:\\Audio\\$vst64" plexgraph=$bin64/plexgraph.exe
    fi
    step "$width-bit adapter"
    [ -f "$ini" ] || { fail "no $ini"; continue; }
    [ "$(grep -c '^Name=' "$ini")" = 5 ] || fail "$width-bit Plexwrap.ini holds other than five entries: $(cat "$ini")"
    for e in "${effects[@]}"; do
      grep -q "^Dll=${vst//\\/\\\\}\\\\$e.dll" "$ini" || fail "$width-bit Plexwrap.ini does not wrap $vst\\$e.dll"
    done
    sed -n 's/^FilterClsid=\(.*\)\r$/\1/p' "$ini" >"$prefix.now$width"
    if [ -f "$prefix.classes$width" ]; then
      cmp -s "$prefix.classes$width" "$prefix.now$width" || fail "$width-bit classes changed: $(cat "$prefix.now$width")"
    else
      cp "$prefix.now$width" "$prefix.classes$width"
    fi
    for e in "${effects[@]}"; do
      clsid=$(sed -n "/^Name=$e\r\$/,/^PageClsid/ s/^FilterClsid=\(.*\)\r\$/\1/p" "$ini")
      [ -n "$clsid" ] || { fail "$width-bit Plexwrap.ini has no class for $e"; continue; }
      server=$(wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve "/reg:$width" 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_SZ *//p')
      [ "$server" = "$folder\\Plexwrap.dll" ] || fail "$e's class $clsid is served by '$server' in the $width-bit view"
      if [ "$e" = KSTremolo ] || [ "$e" = Vorlune ]; then
        list=$(wine "$plexgraph" --clsid "$clsid" --list 2>&1 | tr -d '\r') || fail "$width-bit plexgraph --list $e"
        case $e in
        KSTremolo) want=Frequency ;;
        Vorlune) want=Amount ;;
        esac
        grep -q "$want" <<<"$list" || fail "$width-bit $e lists no $want: $list"
        out=$prefix.out$width-$e.wav
        wine "$plexgraph" --quiet --clsid "$clsid" "Z:${wav//\//\\}" "Z:${out//\//\\}" || fail "$width-bit plexgraph $e"
        [ "$(stat -c %s "$out" 2>/dev/null)" = "$(stat -c %s "$wav")" ] || fail "$width-bit $e output size"
        if cmp -s "$wav" "$out"; then fail "$width-bit $e left the audio as it was"; fi
      fi
    done
  done
}

step "silent installation"
status=0
wine "$setup" /S '/VST=C:\Audio\VST' '/VST64=C:\Audio\VST64' '/D=C:\Quorvex\Plexwrap' || status=$?
wineserver -w
[ "$status" = 0 ] || fail "the setup ended with status $status"
check_installation VST VST64

step "installing again, into other VST folders"
status=0
wine "$setup" /S '/VST=C:\Audio\VST2' '/VST64=C:\Audio\VST64b' '/D=C:\Quorvex\Plexwrap' || status=$?
wineserver -w
[ "$status" = 0 ] || fail "the second setup ended with status $status: $(cat "$drive/Quorvex/Plexwrap/Setup.log")"
check_installation VST2 VST64b
[ ! -e "$drive/Audio/VST" ] || fail "the first VST folder is still there: $(ls "$drive/Audio/VST")"
[ ! -e "$drive/Audio/VST64" ] || fail "the first 64-bit VST folder is still there: $(ls "$drive/Audio/VST64")"

step "installing into another install folder is refused"
status=0
wine "$setup" /S '/VST=C:\Audio\VST2' '/D=C:\Elsewhere' || status=$?
wineserver -w
[ "$status" = 3 ] || fail "installing into another folder ended with status $status, not 3"
[ ! -e "$drive/Elsewhere" ] || fail "the refused setup made C:\Elsewhere"
rm -f "$wav" "$prefix".out*.wav "$prefix".classes* "$prefix".now*

step "silent removal"
wine 'C:\Quorvex\Plexwrap\Uninstall.exe' /S
wineserver -w
# The uninstaller ran from a copy in the temporary folder, which the next start of the system removes.
wine wineboot -r >/dev/null 2>&1 || true
wineserver -w
"$here/prefix_snapshot.sh" "$prefix" >"$prefix.after"
# Left out of the comparison: the empty folder of that copy (the system deletes the copy at the next
# start but not the folder, whose deletion is queued before the copy's) and the keys of the display
# adapter and monitor classes, which wine's display driver writes again at every start (dates, class
# names, and a link value that it writes or not depending on timing).
comparable() { # snapshot
  awk '
    /^[a-z]+\.reg \[/ {
      key = tolower($0)
      wine_display = index(key, "control\\\\class\\\\{4d36e968-e325-11ce-bfc1-08002be10318}") ||
                     index(key, "control\\\\class\\\\{4d36e96e-e325-11ce-bfc1-08002be10318}")
    }
    /^dir  drive_c\/users\/[^\/]*\/Temp\/~nsu[0-9]*\.tmp$/ { next }
    !wine_display' "$1"
}
if ! diff <(comparable "$prefix.before") <(comparable "$prefix.after") >"$prefix.diff"; then
  fail "the prefix is not as it was before the installation:"
  head -40 "$prefix.diff"
fi

step "a failing manager step fails the setup"
# The manager cannot replace Plexwrap.ini there: a folder has the name of its temporary file.
mkdir -p "$drive/Blocked/Plexwrap.ini.new"
status=0
wine "$setup" /S '/VST=C:\Audio\VST' '/D=C:\Blocked' || status=$?
wineserver -w
[ "$status" = 2 ] || fail "a setup whose manager step failed ended with status $status, not 2"
log=$(tr -d '\r' <"$drive/Blocked/Setup.log" 2>/dev/null || true)
grep -q "Plexwrap.ini was not changed: cannot create .*Plexwrap.ini.new" <<<"$log" || fail "the log gives no reason: $log"
grep -q "^exit status 2$" <<<"$log" || fail "the log has no exit status: $log"
grep -q "wrapping them for DirectX hosts failed: plexwrap-manager add" <<<"$log" || fail "the log does not say the setup failed: $log"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
rm -rf "$prefix" "$prefix".before "$prefix".after "$prefix".diff
echo "setup test passed ($arch)"
