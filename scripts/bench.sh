#!/usr/bin/env bash
# Sets up, builds (optimised) and runs every benchmark under bench/. Each
# figure is printed on a line of its own as "name: value".
set -euo pipefail
cd "$(dirname "$0")/.."
KIV_BENCH_EXTRA=ON KIV_BUILD_TYPE=Release scripts/setup.sh build-bench -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_EXAMPLES=OFF
for b in build-bench/bench_*; do
    [[ -x "$b" ]] || continue
    echo "== ${b##*/}"
    "$b" --benchmark_min_time=0.01 "$@"
done
