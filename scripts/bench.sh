#!/usr/bin/env bash
# Sets up, builds (optimised) and runs every benchmark under bench/. Each
# figure is printed on a line of its own as "name: value".
set -euo pipefail
cd "$(dirname "$0")/.."
KIV_BENCH_EXTRA=ON KIV_BUILD_TYPE=Release scripts/setup.sh build-bench -DKIV_BUILD_BENCH=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_EXAMPLES=OFF
for b in build-bench/bench_*; do
    [[ -x "$b" ]] || continue
    name="${b##*/}"
    echo "== $name"
    # Google Benchmark programs take its flags; the growth programs have their
    # own main, whose arguments are counts (pairs, sizes), and run with their
    # defaults.
    if grep -qE 'benchmark::Initialize|BENCHMARK_MAIN' "bench/${name#bench_}.cpp"; then
        "$b" --benchmark_min_time=0.01 "$@"
    else
        "$b"
    fi
done
