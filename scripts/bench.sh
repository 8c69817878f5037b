#!/usr/bin/env bash
# Sets up, builds (optimised) and runs every benchmark under bench/. Each
# figure is printed on a line of its own as "name: value".
#
# Every benchmark runs, whatever the ones before it did: a benchmark that
# fails is named at the end, and the script's status is then 1.
# Arguments are passed to the Google Benchmark programs (e.g.
# --benchmark_filter=...); the programs with their own main run with their
# defaults.
set -uo pipefail
cd "$(dirname "$0")/.."
KIV_BENCH_EXTRA=ON KIV_BUILD_TYPE=Release scripts/setup.sh build-bench -DKIV_BUILD_BENCH=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_EXAMPLES=OFF || exit 1

# Inputs the benchmarks that measure one package at a time take: written
# once into the build folder by the generators under tests/benchmarks.
inputs=build-bench/bench_inputs
mkdir -p "$inputs/kept_parts" "$inputs/saved"
failed=()
if [[ ! -f "$inputs/kept_parts/.complete" ]]; then
    # A generator that fails counts as a failed benchmark run; the
    # benchmarks that need no input still run.
    if python3 tests/benchmarks/kept_parts_fixtures.py "$inputs/kept_parts"; then
        touch "$inputs/kept_parts/.complete"
    else
        echo "!! tests/benchmarks/kept_parts_fixtures.py failed (status $?)"
        failed+=("kept_parts_fixtures.py")
    fi
fi

run() {  # run NAME COMMAND...: runs one benchmark, recording a failure
    local name="$1"
    shift
    "$@"
    local status=$?
    if (( status != 0 )); then
        echo "!! $name failed (status $status)"
        failed+=("$name")
    fi
}

for b in build-bench/bench_*; do
    [[ -x "$b" && -f "$b" ]] || continue
    name="${b##*/}"
    echo "== $name"
    source="bench/${name#bench_}.cpp"
    if [[ "$name" == bench_kept_parts_memory ]]; then
        # One process per package: its figure is the process's peak memory.
        for package in "$inputs"/kept_parts/*.xlsx; do
            echo "-- ${package##*/}"
            run "$name ${package##*/}" "$b" "$package" "$inputs/saved/${package##*/}"
        done
    elif grep -qE 'benchmark::Initialize|BENCHMARK_MAIN' "$source"; then
        run "$name" "$b" --benchmark_min_time=0.01 "$@"
    else
        run "$name" "$b"
    fi
done
rm -rf "$inputs/saved"

if (( ${#failed[@]} )); then
    echo "== failed: ${failed[*]}"
    exit 1
fi
echo "== every benchmark ran"
