#!/usr/bin/env bash
# Runs one program of the Windows build of drivesweep under Wine, in a
# throw-away prefix that can reach nothing but its own drive_c.
#
#   windows-wine-run.sh STATE_DIR PROGRAM.exe [ARGS...]
#
# STATE_DIR (inside the build folder) holds the 64-bit prefix, created once
# with wineboot, and a private HOME so that Wine links no folder of this
# machine's user into the prefix. Right after wineboot every drive link but
# c: is removed (Wine maps z: to /, and QDir::drives() would list it), the
# user shell folders, which Wine makes as links into $HOME, become plain
# folders, and Wine's own fonts and WenQuanYi Micro Hei (for the Chinese
# texts) go into C:\windows\Fonts. Each run checks the seal again and refuses
# to start the program if anything points outside the prefix.
#
# The program's folder (the .exe, its DLLs, plugin folders and data files) is
# copied afresh to C:\t\<program>\ and the program is started from there with
# that folder as its working folder. When DRIVESWEEP_TEST_SOURCE_DIR names the
# source tree, its rules/ and tests/ folders are copied to C:\src\<program>\
# and the variable is changed to that Windows path.
#
# Qt settings must reach the program as WINEQT_<NAME> (Wine hands them on as
# QT_<NAME>). Without a DISPLAY the program runs on an Xvfb server of its own.
#
#   windows-wine-run.sh --prefix STATE_DIR          prepare the prefix, print its path
#   windows-wine-run.sh --wine STATE_DIR ARGS...    run "wine ARGS..." in it (reg import...)
set -Eeuo pipefail
trap 'echo "wine-run: \"$BASH_COMMAND\" failed (line $LINENO)" >&2' ERR

mode=run
case "${1:-}" in
  --prefix) mode=prefix; shift ;;
  --wine) mode=wine; shift ;;
esac
if [ $# -lt 1 ] || { [ "$mode" != prefix ] && [ $# -lt 2 ]; }; then
  echo "usage: $0 [--prefix|--wine] STATE_DIR PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
state=$1; shift
if [ "$mode" = run ]; then
  program=$1; shift
  [ -f "$program" ] || { echo "wine-run: no such program: $program" >&2; exit 2; }
  program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
fi

# use_prefix, seal_prefix, check_sealed
. "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"
use_prefix "$state"
# Qt's offscreen platform looks for fonts beside Qt unless told otherwise.
export WINEQT_QPA_FONTDIR='C:\windows\Fonts'

install_fonts() {
  local fonts="$prefix/drive_c/windows/Fonts" f
  mkdir -p "$fonts"
  for f in /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
    [ -f "$f" ] && cp -f "$f" "$fonts/"
  done
  if [ ! -f "$fonts/wqy-microhei.ttc" ]; then
    echo "wine-run: fonts-wqy-microhei is not installed; Chinese texts will not render" >&2
  fi
}

(
  flock 9
  if [ ! -f "$state/.prefix-ready" ]; then
    rm -rf "$prefix"
    echo "wine-run: creating the test prefix $prefix" >&2
    if [ -n "${DISPLAY:-}" ]; then
      wineboot -i >/dev/null 2>&1 || true
    else
      xvfb-run -a wineboot -i >/dev/null 2>&1 || true
    fi
    wineserver -w || true
    [ -f "$prefix/system.reg" ] || { echo "wine-run: wineboot did not create $prefix" >&2; exit 1; }
    seal_prefix
    install_fonts
    touch "$state/.prefix-ready"
  fi
  seal_prefix
  check_sealed
) 9>"$state/.lock"

case "$mode" in
  prefix) echo "$prefix"; exit 0 ;;
  wine) exec wine "$@" ;;
esac

name=$(basename "$program" .exe)
rundir="$prefix/drive_c/t/$name"
rm -rf "$rundir"
mkdir -p "$rundir"
cp -a "$(dirname "$program")"/. "$rundir"/
# Build-system files that landed beside the program are of no use there.
rm -rf "$rundir/CMakeFiles" "$rundir"/*.cmake "$rundir/Makefile" "$rundir"/*_autogen

if [ -n "${DRIVESWEEP_TEST_SOURCE_DIR:-}" ] && [ -d "$DRIVESWEEP_TEST_SOURCE_DIR" ]; then
  srcdir="$prefix/drive_c/src/$name"
  rm -rf "$srcdir"
  mkdir -p "$srcdir"
  for part in rules tests; do
    [ -d "$DRIVESWEEP_TEST_SOURCE_DIR/$part" ] && cp -a "$DRIVESWEEP_TEST_SOURCE_DIR/$part" "$srcdir/"
  done
  export DRIVESWEEP_TEST_SOURCE_DIR="C:\\src\\$name"
fi

cd "$rundir"
winprogram="C:\\t\\$name\\$(basename "$program")"
# The output goes through a file: Wine's service processes, and programs the
# test started, inherit the output handles and may outlive the program; on a
# pipe they would keep CTest waiting for the end of the output.
out=$(mktemp "$state/output.XXXXXX")
rc=0
if [ -n "${DISPLAY:-}" ]; then
  wine "$winprogram" "$@" >"$out" 2>&1 || rc=$?
else
  # The program runs on an X server of its own; afterwards this waits for
  # the prefix's Wine server to go, so that none of its helper processes
  # outlives the display it was started on.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash -c 'wine "$0" "$@"; rc=$?; wineserver -w; exit $rc' "$winprogram" "$@" >"$out" 2>&1 || rc=$?
fi
cat "$out"
rm -f "$out"
exit $rc
