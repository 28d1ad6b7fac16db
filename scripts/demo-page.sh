#!/usr/bin/env bash
# Makes the demo's page: OUT/index.html with one section per effect and, for every render the
# manifest lists, what it is, audio players for it and the dry signal, and their spectrograms
# (sox) and waveforms (gnuplot) side by side; the pictures go to OUT/pictures.
#   scripts/demo-page.sh OUT MANIFEST
# MANIFEST has one line per render, tab-separated: section, file (in OUT), what it is, the
# effect's settings, the command that made it. The dry signal is OUT/signal.wav.
set -euo pipefail
out=$1
manifest=$2
pictures=pictures
mkdir -p "$out/$pictures"

html() {  # the text, safe inside HTML
  local text=${1//&/&amp;}
  text=${text//</&lt;}
  text=${text//>/&gt;}
  printf '%s' "${text//\"/&quot;}"
}

# spectrogram WAV PNG TITLE: time across, frequency up, level in colour, one band per channel.
spectrogram() {
  sox -V1 "$1" -n spectrogram -x 560 -y 129 -z 96 -t "$3" -c "" -o "$2"
}

# waveform WAV PNG TITLE: each channel's lowest and highest sample in every pixel column, over time.
waveform() {
  local wav=$1 png=$2 title=$3 seconds channels data
  seconds=$(soxi -V1 -D "$wav")
  channels=$(soxi -V1 -c "$wav")
  data=$(mktemp)
  sox -V1 "$wav" -t dat - | awk -v bins=560 -v seconds="$seconds" '
    /^;/ { next }
    { b = int($1 / seconds * bins); if (b >= bins) b = bins - 1
      for (c = 2; c <= NF; c++) {
        if (!((b, c) in low) || $c < low[b, c]) low[b, c] = $c
        if (!((b, c) in high) || $c > high[b, c]) high[b, c] = $c
      }
      last = NF }
    END { for (b = 0; b < bins; b++) {
            printf "%.6f", (b + 0.5) * seconds / bins
            for (c = 2; c <= last; c++) printf " %.6f %.6f", low[b, c] + 0, high[b, c] + 0
            printf "\n" } }' >"$data"
  local names=("mono") height=220
  if [ "$channels" -eq 2 ]; then
    names=("left" "right")
    height=340
  fi
  {
    echo "set terminal pngcairo size 640,$height font 'sans,9'"
    echo "set output '$png'"
    echo "set multiplot layout ${#names[@]},1 title \"$(sed 's/"/\\"/g' <<<"$title")\""
    echo "set xrange [0:$seconds]; set yrange [-1:1]; set ytics (-1, -0.5, 0, 0.5, 1); set grid"
    echo "set xlabel 'time (s)'"
    local i
    for i in "${!names[@]}"; do
      echo "set ylabel '${names[$i]} (full scale = 1)'"
      echo "plot '$data' using 1:$((2 * i + 2)):$((2 * i + 3)) with filledcurves lc rgb '#2b5d9b' notitle"
    done
    echo "unset multiplot"
  } | gnuplot
  rm -f "$data"
}

# The pictures of every file the page shows, each made once: a picture is named by its file's
# checksum, so one left by an earlier run for the very same file is used again. img[FILE.KIND] is
# its <img> element, with the picture's real size.
declare -A img
files=(signal.wav)
while IFS=$'\t' read -r _ file _; do
  files+=("$file")
done <"$manifest"
keep=()
for wav in "${files[@]}"; do
  [ -z "${img[$wav.spectrogram]:-}" ] || continue
  name=${wav%.wav}
  sum=$(md5sum <"$out/$wav")
  title="$name (render)"
  [ "$wav" != signal.wav ] || title="signal (dry)"
  for kind in spectrogram waveform; do
    png="$pictures/$name-${sum:0:12}.$kind.png"
    if [ ! -s "$out/$png" ]; then
      "$kind" "$out/$wav" "$out/$png.part" "$title"
      mv "$out/$png.part" "$out/$png"
    fi
    keep+=("$out/$png")
    img[$wav.$kind]=$png
  done
done
# One call gives every picture's size.
declare -A size
while read -r png width height; do
  size[$png]="width=\"$width\" height=\"$height\""
done < <(identify -format "%i %w %h\n" "${keep[@]}")
for key in "${!img[@]}"; do
  png=${img[$key]}
  img[$key]="<img src=\"$png\" ${size[$out/$png]} alt=\"${key##*.} of ${key%.*}\">"
done

cell() {  # cell WAV: player, spectrogram and waveform of one file
  printf '<td><p><audio controls preload="none" src="%s"></audio> <a href="%s">%s</a></p>\n%s\n%s</td>\n' \
    "$1" "$1" "$1" "${img[$1.spectrogram]}" "${img[$1.waveform]}"
}

page=$out/index.html
{
  cat <<'HEAD'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quorvex demo: the effects heard and seen</title>
<style>
body { font-family: sans-serif; margin: 1em 2em; }
table { border-collapse: collapse; }
td { vertical-align: top; padding: 0.3em 1em 1em 0; }
th { text-align: left; }
p.settings, p.command { color: #555; font-size: 90%; margin: 0.2em 0; }
.graph { background: #fff4d6; padding: 0.1em 0.4em; border-radius: 0.3em; }
section { border-top: 1px solid #ccc; margin-top: 1.5em; }
</style>
</head>
<body>
<h1>Quorvex demo: the effects heard and seen</h1>
<p>Every render below starts from the same four seconds of generated stereo material
(plucked chords, bass and hi-hat, <a href="signal.wav">signal.wav</a>). Each shows the render on
the left and the dry signal on the right: a player, a spectrogram (time across, frequency up,
level in colour, one band per channel) and a waveform (each channel's lowest and highest sample
over time). Renders marked <span class="graph">DirectShow graph</span> were made by Plexwrap.dll,
the 64-bit adapter, wrapping the Windows effect in the system's filter graph under wine64; the
others by plexrender with the Linux build of the effect.</p>
HEAD
  section=""
  while IFS=$'\t' read -r group file what settings command; do
    if [ "$group" != "$section" ]; then
      [ -z "$section" ] || echo "</section>"
      section=$group
      printf '<section>\n<h2>%s</h2>\n' "$(html "$group")"
    fi
    marker=""
    [[ $command != plexgraph* ]] || marker=' <span class="graph">DirectShow graph</span>'
    printf '<h3>%s%s</h3>\n' "$(html "$file")" "$marker"
    printf '<p>%s.</p>\n' "$(html "$what")"
    [ -z "$settings" ] || printf '<p class="settings">Settings: %s</p>\n' "$(html "$settings")"
    printf '<p class="command">Made with: <code>%s</code></p>\n' "$(html "$command")"
    printf '<table>\n<tr><th>render</th><th>dry signal</th></tr>\n<tr>\n'
    cell "$file"
    cell signal.wav
    printf '</tr>\n</table>\n'
  done <"$manifest"
  [ -z "$section" ] || echo "</section>"
  echo "</body>"
  echo "</html>"
} >"$page"
# Pictures of renders that are no longer made go.
for png in "$out/$pictures"/*.png; do
  [[ " ${keep[*]} " == *" $png "* ]] || rm -f "$png"
done
# The page holds what it promises: every file it names is there, and every picture decodes at the
# size the page gives it.
grep -o 'src="[^"]*"\|href="[^"]*"' "$page" | sed 's/^[a-z]*="//; s/"$//' | sort -u | while read -r file; do
  [ -f "$out/$file" ] || { echo "demo-page: $page names $file, which is missing" >&2; exit 1; }
done
declare -A stated
while read -r png width height; do
  stated[$out/$png]="$width $height"
done < <(grep -o '<img src="[^"]*" width="[0-9]*" height="[0-9]*"' "$page" |
  sed 's/<img src="\([^"]*\)" width="\([0-9]*\)" height="\([0-9]*\)"/\1 \2 \3/' | sort -u)
while read -r png width height; do
  [ "${stated[$png]}" = "$width $height" ] ||
    { echo "demo-page: $png is ${width}x$height, the page says ${stated[$png]}" >&2; exit 1; }
done < <(identify -format "%i %w %h\n" "${!stated[@]}")
echo "wrote $page ($(grep -c '<h3>' "$page") renders, $(find "$out/$pictures" -name '*.png' | wc -l) pictures)"
