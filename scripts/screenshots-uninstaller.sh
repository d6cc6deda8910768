#!/usr/bin/env bash
# Renders the uninstall window's three pages to PNG files under
# build-uninstaller/screenshots/ (built and run under Wine like the tests).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build="$root/build-uninstaller"
jobs=${DRIVESWEEP_JOBS:-2}

curl_prefix=$("$root/scripts/build-curl.sh" | tail -n1)
cmake -S uninstaller -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-uninstaller-i686-w64-mingw32.cmake" \
  -DCURL_ROOT="$curl_prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target uninstaller-screenshots >/dev/null

state="$build/wine"
"$root/cmake/uninstaller-wine-run.sh" "$state" "$build/bin/uninstaller-screenshots.exe" 'C:\shots'
mkdir -p "$build/screenshots"
cp -f "$state/prefix/drive_c/shots/"*.png "$build/screenshots/"
ls -1 "$build/screenshots/"*.png
