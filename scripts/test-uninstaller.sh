#!/usr/bin/env bash
# Builds the Win32 uninstaller (and, once per machine, its static libcurl)
# with mingw-w64 and runs its test programs under Wine in a throw-away
# prefix inside build-uninstaller/. Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

build=$("$root/scripts/build-uninstaller.sh" | tail -n1)
# The tests share one Wine prefix (and the product's keys in it): one at a time.
ctest --test-dir "$build" --output-on-failure
