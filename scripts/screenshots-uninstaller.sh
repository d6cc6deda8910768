#!/usr/bin/env bash
# Renders the uninstall window's three pages to PNG files under
# build-uninstaller/screenshots/ (built and run under Wine like the tests).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build=$("$root/scripts/build-uninstaller.sh" --target uninstaller-screenshots | tail -n1)

state="$build/wine"
"$root/cmake/uninstaller-wine-run.sh" "$state" "$build/bin/uninstaller-screenshots.exe" 'C:\shots'
mkdir -p "$build/screenshots"
cp -f "$state/prefix/drive_c/shots/"*.png "$build/screenshots/"
ls -1 "$build/screenshots/"*.png
