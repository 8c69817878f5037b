#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target name, e.g. xlsx_package; all or
#                        nothing for all] [seed folder...]
# The targets are built in build-fuzz at -O1 with ASan and UBSan (assertions
# kept, line tables only); their corpora grow in build-fuzz/corpus/<target>,
# and what they find is written to build-fuzz/artifacts. Each target starts
# from its seeds in fuzz/seeds/<target> (subfolders included). Seed folders
# given after the target name seed the package target (xlsx_package) as
# well, for example a folder of packages other programs wrote:
#   scripts/fuzz.sh 600 xlsx_package ~/other-sheets
# They are only read: what the fuzzer finds goes to its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-60}"
only="${2:-}"
[[ "$only" == all ]] && only=""
extra_seeds=("${@:3}")
for folder in "${extra_seeds[@]}"; do
    if [[ ! -d "$folder" ]]; then
        echo "fuzz.sh: $folder is no folder" >&2
        exit 2
    fi
done
KIV_FUZZ=ON KIV_BUILD_TYPE=Debug CC=clang-14 CXX=clang++-14 scripts/setup.sh build-fuzz \
    -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 -DKIV_DEBUG_INFO=-g1 \
    -DKIV_BUILD_FUZZERS=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF -DKIV_BUILD_EXAMPLES=OFF -DKIV_WERROR=OFF
for f in build-fuzz/fuzz_*; do
    [[ -x "$f" ]] || continue
    name="${f##*/}"
    [[ -z "$only" || "$name" == "fuzz_$only" ]] || continue
    mkdir -p "build-fuzz/corpus/$name" build-fuzz/artifacts
    seeds=()
    [[ -d "fuzz/seeds/${name#fuzz_}" ]] && seeds=("fuzz/seeds/${name#fuzz_}")
    [[ "$name" == fuzz_xlsx_package ]] && seeds+=("${extra_seeds[@]}")
    # Crashes, leaks, time-outs and slow inputs (the large seed is one) are
    # written to build-fuzz/artifacts rather than into the source tree.
    options=(-max_total_time="$secs" -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-")
    # The entropic schedule looks up each feature a run hits in its list of
    # rare features, and by default every feature seen fewer than 255 times
    # is rare: with the package target's hundreds of thousands of features
    # that lookup took nine tenths of the time. Only the 100 rarest are kept
    # rare here, and inputs that run long are picked less often (the package
    # target's large seed and its mutants take seconds a run).
    options+=(-entropic_feature_frequency_threshold=1 -entropic_scale_per_exec_time=1)
    # An input may be as long as the largest seed (the package target's
    # 500,000-cell package): without -max_len libFuzzer cuts seeds at 1 MB.
    largest=$(find "${seeds[@]}" "build-fuzz/corpus/$name" -type f -printf '%s\n' | sort -n | tail -1)
    if (( ${largest:-0} > 1048576 )); then options+=(-max_len="$largest"); fi
    echo "== $name for ${secs}s"
    "$f" "${options[@]}" "build-fuzz/corpus/$name" "${seeds[@]}"
done
