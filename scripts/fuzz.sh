#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target name, e.g. xlsx_package; default all]
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-60}"
only="${2:-}"
KIV_FUZZ=ON KIV_BUILD_TYPE=Debug CC=clang-14 CXX=clang++-14 scripts/setup.sh build-fuzz \
    -DKIV_BUILD_FUZZERS=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF -DKIV_BUILD_EXAMPLES=OFF -DKIV_WERROR=OFF
for f in build-fuzz/fuzz_*; do
    [[ -x "$f" ]] || continue
    name="${f##*/}"
    [[ -z "$only" || "$name" == "fuzz_$only" ]] || continue
    mkdir -p "build-fuzz/corpus/$name"
    seeds=()
    [[ -d "fuzz/seeds/${name#fuzz_}" ]] && seeds=("fuzz/seeds/${name#fuzz_}")
    echo "== $name for ${secs}s"
    "$f" -max_total_time="$secs" -print_final_stats=1 "build-fuzz/corpus/$name" "${seeds[@]}"
done
