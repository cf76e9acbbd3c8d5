#!/usr/bin/env bash
# Makes the media streams' test clips in engine/sfx_api/tests/data/clips/
# with ffmpeg (Debian's, with libtheora and libvorbis) and annotate.py. The
# clips are committed; run this again only to change them.
#
#   video_420.ogv, video_422.ogv, video_444.ogv
#       320x240 Theora at 10 frames a second, 1 s, one per chroma layout,
#       no audio: the pictures the texel tests recompute
#   av.ogv        the same picture (4:2:0, 2 s) with a 440 Hz tone, 44.1 kHz mono
#   six_channels.ogg   1 s of Vorbis in 6 channels (refused by the engine)
#   annotated.ogg 2 s of a 48 kHz stereo tone with the annotation track
#                 "cues": packets at 0.3 s (two), 1.0 s and 1.8 s
#
# And for bench/media_bench.cpp, in bench/data/media/:
#   detailed_320x240.ogv   4 s of a zooming fractal at 25 frames a second,
#                 4:2:0, detail in every block and motion in every frame
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/engine/sfx_api/tests/data/clips"
mkdir -p "$OUT"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FFMPEG=(ffmpeg -hide_banner -loglevel error -y -bitexact)

for layout in 420 422 444; do
  "${FFMPEG[@]}" -f lavfi -i "testsrc2=size=320x240:rate=10" -t 1 -pix_fmt "yuv${layout}p" \
    -c:v libtheora -q:v 6 "$OUT/video_${layout}.ogv"
done
"${FFMPEG[@]}" -f lavfi -i "testsrc2=size=320x240:rate=10" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -t 2 -pix_fmt yuv420p -c:v libtheora -q:v 5 -c:a libvorbis -q:a 2 -ac 1 "$OUT/av.ogv"
"${FFMPEG[@]}" -f lavfi -i "sine=frequency=330:sample_rate=48000" -t 1 -ac 6 -c:a libvorbis -q:a 0 \
  "$OUT/six_channels.ogg"
"${FFMPEG[@]}" -f lavfi -i "sine=frequency=550:sample_rate=48000" -t 2 -ac 2 -c:a libvorbis -q:a 2 \
  "$WORK/tone.ogg"
cat > "$WORK/cues.txt" <<'CUES'
# seconds data
0.3 first
0.3 second
1.0 third
1.8 fourth
CUES
/usr/bin/python3 "$ROOT/tools/media/annotate.py" "$WORK/tone.ogg" "$OUT/annotated.ogg" --name cues "$WORK/cues.txt"
BENCH="$ROOT/bench/data/media"
mkdir -p "$BENCH"
"${FFMPEG[@]}" -f lavfi -i "mandelbrot=size=320x240:rate=25:start_scale=1.5:end_scale=0.02" -t 4 \
  -pix_fmt yuv420p -c:v libtheora -q:v 7 "$BENCH/detailed_320x240.ogv"
ls -l "$OUT" "$BENCH"
