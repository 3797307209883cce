#!/usr/bin/env bash
# Takes the gallery's screenshot on a virtual X display and checks that it shows pictures:
# a blank or failed grab has only a handful of colours.
set -euo pipefail
gallery="$1"
png="$2"
rm -f "$png"
xvfb-run -a -s "-screen 0 1280x1024x24" "$gallery" --screenshot "$png"
colours=$(identify -format '%k' "$png")
size=$(identify -format '%wx%h' "$png")
echo "screenshot $size with $colours colours"
if ((colours < 100)); then
    echo "expected at least 100 distinct colours, got $colours" >&2
    exit 1
fi
