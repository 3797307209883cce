#!/usr/bin/env bash
# Installs into a fresh prefix, checks what lands where, and starts the launcher without a
# display: it prepares the user's working folder and the program says in one line that it needs
# a display.
set -euo pipefail
build="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null
for f in bin/orvanta bin/orvanta-cli bin/orvanta-launch share/applications/orvanta.desktop \
         share/orvanta/haarcascade_frontalface_alt.xml \
         share/icons/hicolor/48x48/apps/orvanta.png share/icons/hicolor/16x16/apps/orvanta.png \
         share/icons/hicolor/scalable/apps/orvanta.svg; do
    [ -e "$root/usr/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
entry="$root/usr/share/applications/orvanta.desktop"
grep -qx "Exec=$root/usr/bin/orvanta-launch %F" "$entry" || {
    echo "the menu entry does not start the launcher with the chosen files" >&2; exit 1; }
# One main category, so that menus list the program once; the photo types it opens.
[ "$(grep -x 'Categories=.*' "$entry")" = "Categories=Graphics;Photography;" ] || {
    echo "expected the one main category Graphics: $(grep Categories "$entry")" >&2; exit 1; }
grep -q '^MimeType=.*image/jpeg;.*image/png;' "$entry" || {
    echo "the menu entry names no photo types: $(grep MimeType "$entry")" >&2; exit 1; }

set +e
out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$root/home" \
      XDG_DATA_HOME= "$root/usr/bin/orvanta-launch" 2>&1)
code=$?
set -e
folder="$root/home/.local/share/orvanta"
[ "$code" -ne 0 ] || { echo "expected a failure without a display" >&2; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "expected one line, got: $out" >&2; exit 1; }
[[ "$out" == *orvanta-cli* ]] || { echo "the line names no command-line tool: $out" >&2; exit 1; }
[ -f "$folder/haarcascade_frontalface_alt.xml" ] && [ -d "$folder/images" ] || {
    echo "working folder not prepared: $(ls -la "$folder" 2>&1)" >&2; exit 1; }

# XDG_DATA_HOME, when set, is where the folder goes; an existing cascade is left as it is.
mkdir -p "$root/data/orvanta"
echo kept >"$root/data/orvanta/haarcascade_frontalface_alt.xml"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$root/home" XDG_DATA_HOME="$root/data" \
    "$root/usr/bin/orvanta-launch" >/dev/null 2>&1 && exit 1
[ "$(cat "$root/data/orvanta/haarcascade_frontalface_alt.xml")" = kept ] || {
    echo "the launcher replaced an existing cascade" >&2; exit 1; }
[ -d "$root/data/orvanta/images" ] || { echo "no images folder under XDG_DATA_HOME" >&2; exit 1; }
echo "installed and launched"
