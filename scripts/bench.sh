#!/usr/bin/env bash
# Benchmarks. Each section measures against a public reference on the same
# data in the same run and prints ratios; nothing here is a pass/fail test.
# Work files go to $DRIVESWEEP_BENCH_DIR (default: build/bench-work).
# Extra arguments pick sections by name (default: all).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

./scripts/deps.sh
cmake --preset default >/dev/null
bin="$root/build/bench"
work="${DRIVESWEEP_BENCH_DIR:-$root/build/bench-work}"
mkdir -p "$work"

# --- junk pages: deletion run vs rm -rf, main-thread stall of the overview ---
bench_junk() {
  cmake --build --preset default -j "${DRIVESWEEP_JOBS:-2}" --target drivesweep_bench_junk
  local junk="$bin/junk/drivesweep_bench_junk"
  echo "== junk: 100,000 small files through the junk page and the overview's clean-all, vs rm -rf =="
  "$junk" delete "$work/junk-delete" 100000 3 2>/dev/null
  rm -rf "$work/junk-delete"

  # The scan benchmark's tree when its generator is built, else a plain one.
  local tree="$work/junk-tree"
  rm -rf "$tree"
  if cmake --build --preset default -j "${DRIVESWEEP_JOBS:-2}" --target drivesweep_gentree >/dev/null 2>&1 \
     && [ -x "$bin/scan/drivesweep_gentree" ]; then
    "$bin/scan/drivesweep_gentree" "$tree" 300000 >/dev/null
  else
    "$junk" gen "$tree" 300000
  fi
  echo "== junk: longest main-thread stall of the one-click overview scan (views rebuilding) =="
  "$junk" stall "$tree" 2 2>/dev/null
  echo "   the same without the window's drop shadow (diagnostic):"
  DRIVESWEEP_BENCH_NO_SHADOW=1 "$junk" stall "$tree" 2 2>/dev/null
  rm -rf "$tree"
}

sections=(junk)
[ $# -gt 0 ] && sections=("$@")
for section in "${sections[@]}"; do
  "bench_$section"
done
