#!/usr/bin/env bash
# Makes the demo's closing film game/films/closing.ogv: frames rendered by
# Blender (closing_film.py, 6 s at 10 frames a second; about half an hour on two cores), a narration
# spoken by espeak-ng over the sea, Theora 640x480 and Vorbis muxed by
# ffmpeg, and the subtitle ids added as the annotation track "subtitles" by
# annotate.py. The film is committed; run this again only to change it.
#
#   tools/media/film/make_film.sh [--work DIR] [--frames N]
#
# Each subtitle id is due when its sentence begins; the texts live in the
# game's text database (TXT_FILM_1 ...).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
WORK=""
FRAMES=60
while [[ $# -gt 0 ]]; do
  case "$1" in
    --work) WORK="$2"; shift 2 ;;
    --frames) FRAMES="$2"; shift 2 ;;
    *) echo "usage: $0 [--work DIR] [--frames N]" >&2; exit 2 ;;
  esac
done
if [[ -z "$WORK" ]]; then
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK/frames" "$ROOT/game/films"
FFMPEG=(ffmpeg -hide_banner -loglevel error -y -bitexact)

if [[ ! -f "$WORK/frames/frame_$(printf %04d "$FRAMES").png" ]]; then
  blender --background --factory-startup --python "$ROOT/tools/media/film/closing_film.py" -- \
    "$WORK/frames" "$FRAMES" > "$WORK/blender.log"
fi

# The narration: one sentence per subtitle, each starting at its cue.
CUES=("0.8 TXT_FILM_1" "2.8 TXT_FILM_2")
SENTENCES=("Der Sturm ist vorbei." "Das Licht brennt wieder, und die Schiffe finden heim.")
inputs=()
filters=""
for i in "${!SENTENCES[@]}"; do
  espeak-ng -v de -s 140 -w "$WORK/line_$i.wav" "${SENTENCES[$i]}"
  start_ms=$(awk -v s="${CUES[$i]%% *}" 'BEGIN { printf "%d", s * 1000 }')
  inputs+=(-i "$WORK/line_$i.wav")
  filters+="[$((i + 1)):a]aresample=22050,adelay=${start_ms},apad[l$i];"
done
seconds=$(awk -v f="$FRAMES" 'BEGIN { printf "%.3f", f / 10 }')
"${FFMPEG[@]}" -f lavfi -i "anoisesrc=color=brown:amplitude=0.25:sample_rate=22050:seed=3" "${inputs[@]}" \
  -filter_complex "[0:a]lowpass=f=700[sea];${filters}[sea][l0][l1]amix=inputs=3:duration=first:normalize=0,afade=t=out:st=$(awk -v s="$seconds" 'BEGIN { print s - 1 }'):d=1[mix]" \
  -map "[mix]" -t "$seconds" -ac 1 "$WORK/soundtrack.wav"

"${FFMPEG[@]}" -framerate 10 -i "$WORK/frames/frame_%04d.png" -i "$WORK/soundtrack.wav" \
  -pix_fmt yuv420p -c:v libtheora -q:v 5 -c:a libvorbis -q:a 1 -ac 1 -ar 22050 -shortest "$WORK/film.ogv"
printf '%s\n' "${CUES[@]}" > "$WORK/cues.txt"
/usr/bin/python3 "$ROOT/tools/media/annotate.py" "$WORK/film.ogv" "$ROOT/game/films/closing.ogv" \
  --name subtitles "$WORK/cues.txt"
ls -l "$ROOT/game/films/closing.ogv"
