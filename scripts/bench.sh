#!/usr/bin/env bash
# Scan benchmark: generates the test tree once (outside the sources), then
# scans it with the real engine, alternating with find, and prints the ratios.
#
#   scripts/bench.sh [runs=5]
# Environment: DRIVESWEEP_BENCH_TREE (folder for the tree, default
# build/bench-tree), DRIVESWEEP_BENCH_FILES (300000), DRIVESWEEP_BENCH_DIRS (30000).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

runs=${1:-5}
tree=${DRIVESWEEP_BENCH_TREE:-$PWD/build/bench-tree}
files=${DRIVESWEEP_BENCH_FILES:-300000}
dirs=${DRIVESWEEP_BENCH_DIRS:-30000}
params="gentree-2 $files $dirs 1"

./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${DRIVESWEEP_JOBS:-2}" --target drivesweep_gentree drivesweep_bench_scan

if [ "$(cat "$tree.params" 2>/dev/null)" != "$params" ]; then
  echo "== generating the test tree in $tree =="
  rm -rf "$tree" "$tree.params"
  ./build/bench/scan/drivesweep_gentree "$tree" "$files" "$dirs" 1
  echo "$params" > "$tree.params"
fi

echo "== scan: engine vs find, $runs runs each, alternating =="
./build/bench/scan/drivesweep_bench_scan "$tree" "$runs"
