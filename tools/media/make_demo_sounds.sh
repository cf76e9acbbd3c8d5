#!/usr/bin/env bash
# Makes the demo's sounds in game/sounds/ with ffmpeg (Debian's, with
# libvorbis), synthesised from noise and tones; the files are committed, run
# this again only to change them.
#
#   waves.ogg   8 s loop, mono 22.05 kHz: surf on the quay (a 3D sound)
#   wind.ogg    8 s loop, mono 22.05 kHz: wind on the cliff path and in the lamp room
#   gull.ogg    0.7 s, mono 22.05 kHz: a gull's cry (an effect)
#   music.ogg   32 s, stereo 44.1 kHz: the island's tune (streamed)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/game/sounds"
mkdir -p "$OUT"
FFMPEG=(ffmpeg -hide_banner -loglevel error -y -bitexact)
# Loops begin and end at silence-free noise; 15 ms fades hide the seam.
SEAM="afade=t=in:d=0.015,afade=t=out:st=7.985:d=0.015"

"${FFMPEG[@]}" -f lavfi -i "anoisesrc=color=brown:amplitude=0.9:sample_rate=22050:seed=7:duration=8" \
  -af "lowpass=f=900,volume='0.35+0.3*pow(sin(PI*t/4),2)':eval=frame,$SEAM" \
  -ac 1 -c:a libvorbis -q:a 1 "$OUT/waves.ogg"
"${FFMPEG[@]}" -f lavfi -i "anoisesrc=color=pink:amplitude=0.8:sample_rate=22050:seed=11:duration=8" \
  -af "bandpass=f=500:width_type=h:w=700,volume='1.0+0.8*sin(2*PI*t/8)':eval=frame,$SEAM" \
  -ac 1 -c:a libvorbis -q:a 1 "$OUT/wind.ogg"
"${FFMPEG[@]}" -f lavfi \
  -i "aevalsrc=0.5*sin(2*PI*(1900*t-900*t*t))*sin(PI*t/0.7)*(0.7+0.3*sin(2*PI*23*t)):s=22050:d=0.7" \
  -ac 1 -c:a libvorbis -q:a 2 "$OUT/gull.ogg"
# Eight notes a phrase (a pentatonic line over A), half a second each with a
# plucked envelope, a quiet fifth below on the right and a drone.
NOTE="(2*eq(n,1)+4*eq(n,2)+7*eq(n,3)+9*eq(n,4)+12*eq(n,5)+9*eq(n,6)+4*eq(n,7))"
LEFT="st(0,mod(floor(t*2),8));st(1,220*pow(2,$(echo "$NOTE" | sed 's/n/ld(0)/g')/12));0.22*sin(2*PI*ld(1)*t)*exp(-4*mod(t,0.5))+0.06*sin(2*PI*110*t)"
RIGHT="st(0,mod(floor(t*2)+3,8));st(1,165*pow(2,$(echo "$NOTE" | sed 's/n/ld(0)/g')/12));0.16*sin(2*PI*ld(1)*t)*exp(-3*mod(t,0.5))+0.06*sin(2*PI*110*t)"
"${FFMPEG[@]}" -f lavfi -i "aevalsrc=exprs='${LEFT}|${RIGHT}':s=44100:d=32" \
  -af "afade=t=in:d=1,afade=t=out:st=30:d=2" -c:a libvorbis -q:a 1 "$OUT/music.ogg"
ls -l "$OUT"
