#!/usr/bin/env bash
# Renders the program icon's PNGs from its SVG. Run by hand after changing the SVG, and commit
# the PNGs; needs rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for side in 16 32 48 64 128 256; do
    rsvg-convert -w "$side" -h "$side" io.github.quillfire2.SkinEditor.svg -o "$side.png"
done
