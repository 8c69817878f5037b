#!/usr/bin/env bash
# Sets up, builds the library and the example program in build/, and runs
# the example (its arguments are passed on). `cmake --install build` then
# installs the library.
# The library's sources are compiled in batches (the unity build), without
# debug information: KIV_DEBUG_INFO=-g (or -g1, line tables only) asks for
# it, KIV_BUILD_TYPE for another build type (default RelWithDebInfo, -O2).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DKIV_BUILD_EXAMPLES=ON -DKIV_BUILD_BENCH=OFF -DKIV_BUILD_TESTS=OFF -DKIV_UNITY_BUILD=ON \
    -DKIV_DEBUG_INFO="${KIV_DEBUG_INFO--g0}"
build/kiv_example "$@"
