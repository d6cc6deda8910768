#!/bin/sh
# Runs test_safety_windows with the folder links its unixLinks case needs:
# Unix symbolic links inside the test prefix, which Wine presents as reparse
# points. Wine cannot make them itself; they are made from this side, inside
# the prefix's drive_c only, and removed afterwards.
#
#   windows-links.sh RUNNER STATE_DIR test_safety_windows.exe [ARGS...]
set -eu
runner=$1 state=$2 program=$3
shift 3
prefix=$("$runner" --prefix "$state" | tail -n 1)
base="$prefix/drive_c/tst/safety-links"
cleanup() { rm -rf "$base"; }
trap cleanup EXIT
cleanup
mkdir -p "$base/outside" "$base/tree/real" "$base/swapped"
printf keep >"$base/outside/f.tmp"
printf inside >"$base/tree/real/f.tmp"
ln -s ../outside "$base/tree/junction"
ln -s ../outside "$base/swapped/real"
"$runner" "$state" "$program" "$@"
test "$(cat "$base/outside/f.tmp")" = keep
