#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
# Exits non-zero on the first failing stage.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

./scripts/deps.sh

jobs=${DRIVESWEEP_JOBS:-2}
export CTEST_OUTPUT_ON_FAILURE=1

stage() { printf '\n== %s ==\n' "$*"; }

stage "native build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
stage "native tests"
ctest --preset default -j "$jobs"

stage "sanitizer build (ASan + UBSan)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
stage "sanitizer tests"
ctest --preset sanitize -j "$jobs"

stage "ThreadSanitizer build (engine)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
stage "ThreadSanitizer tests (engine)"
ctest --preset tsan -j "$jobs"

stage "fuzz targets (clang, libFuzzer): seed corpora"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

# Further stages (the uninstaller and the Windows build on Wine) each live in
# a script of their own.
for extra in scripts/test-uninstaller.sh scripts/test-windows.sh; do
  if [ -x "$extra" ]; then
    stage "$extra"
    "$root/$extra"
  fi
done

stage "all tests passed"
