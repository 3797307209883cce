#!/usr/bin/env bash
# Runs the tests of TEST_DIR whose names match REGEX through CTest as an operator would, from a
# home whose saved settings choose the lbp matcher, and checks that the settings did not reach the
# tests (they assume the default method, so the lbp choice would fail them) and that nothing in
# that home was changed or added.
#     settings-isolation-test.sh CTEST TEST_DIR REGEX
set -euo pipefail
ctest="$1"
suite="$2"
regex="$3"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
home="$root/home"
settings="$home/.config/Orvanta/Orvanta.conf"
mkdir -p "$(dirname "$settings")"
printf '[recognition]\nmethod=lbp\n' >"$settings"
cp -p "$settings" "$root/planted"
touch -d '2001-01-01' "$settings" "$home/.config/Orvanta" "$home/.config" "$home"
touch "$root/before"

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" \
    "$ctest" --test-dir "$suite" -R "$regex" --no-tests=error --output-on-failure >"$root/log" 2>&1 || {
    cat "$root/log"
    echo "the suite failed with the operator's lbp setting planted in $settings" >&2
    exit 1
}
cmp -s "$settings" "$root/planted" || { echo "the tests changed the operator's settings" >&2; exit 1; }
changed=$(find "$home" -newer "$root/before")
[ -z "$changed" ] || { echo "the tests wrote into the operator's home: $changed" >&2; exit 1; }
grep -E 'tests passed' "$root/log"
