#!/usr/bin/env bash
# Writes the DDS fixtures that come from ImageMagick's DDS writer, a second
# opinion beside the engine's own writer. An 8x8 picture of four 4x4 quadrants
# (red, green / blue, white; alpha 255, 128 / 0, 255 where alpha is kept), so
# that every DXT block is one solid colour and compresses without loss.
# Run from this folder; the outputs are committed.
set -euo pipefail
quad() {
  convert -size 4x4 "xc:$1" "xc:$2" +append \( -size 4x4 "xc:$3" "xc:$4" +append \) -append "$5"
}
quad 'rgba(255,0,0,1)' 'rgba(0,255,0,0.50196)' 'rgba(0,0,255,0)' 'rgba(255,255,255,1)' quad_alpha.png
quad red lime blue white quad.png
convert quad_alpha.png -define dds:compression=none im_a8r8g8b8_mips.dds
convert quad.png -define dds:compression=dxt1 -define dds:mipmaps=0 im_dxt1.dds
convert quad_alpha.png -define dds:compression=dxt5 -define dds:mipmaps=0 im_dxt5.dds
convert quad.png -alpha off -define dds:compression=none -define dds:mipmaps=0 im_r8g8b8.dds
rm quad.png quad_alpha.png
