#!/usr/bin/env bash
# Runs one Windows program of the uninstaller build under Wine, in a
# throw-away prefix that can reach nothing but its own drive_c.
#
#   uninstaller-wine-run.sh STATE_DIR PROGRAM.exe [ARGS...]
#
# STATE_DIR (inside the build folder) holds the 64-bit prefix, created once
# with wineboot, and a private HOME so that Wine links no folder of this
# machine's user into the prefix. Right after wineboot every drive link but
# c: is removed (Wine maps z: to /), and the user shell folders, which Wine
# makes as links into $HOME, become plain folders. Each run checks this again
# and refuses to start the program if anything points outside the prefix.
#
# The program is copied to C:\bin\ and started from there with C:\bin as its
# working folder, so it sees an ordinary Windows path for itself.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 STATE_DIR PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
state=$1; shift
program=$1; shift

# use_prefix, seal_prefix, check_sealed
. "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"
use_prefix "$state"
unset DISPLAY

(
  flock 9
  if [ ! -f "$state/.prefix-ready" ]; then
    rm -rf "$prefix"
    echo "wine-run: creating the test prefix $prefix" >&2
    xvfb-run -a wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    [ -f "$prefix/system.reg" ] || { echo "wine-run: wineboot did not create $prefix" >&2; exit 1; }
    seal_prefix
    touch "$state/.prefix-ready"
  fi
  seal_prefix
  check_sealed
) 9>"$state/.lock"

# The program and the programs built beside it (tests start the uninstaller).
bindir="$prefix/drive_c/bin"
mkdir -p "$bindir"
name=$(basename "$program")
for exe in "$(dirname "$program")"/*.exe; do
  cp -f "$exe" "$bindir/$(basename "$exe").new"
  mv -f "$bindir/$(basename "$exe").new" "$bindir/$(basename "$exe")"
done
cd "$bindir"

# The program runs on its own X server; afterwards this waits for the
# prefix's Wine server to go, so its helper processes never outlive the
# display they were started on.
rc=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash -c 'wine "C:\\bin\\$0" "$@"; rc=$?; wineserver -w; exit $rc' "$name" "$@" || rc=$?
exit $rc
