#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once in a normal build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
# Environment: KIV_JOBS (parallel jobs, default: the number of cores),
# KIV_SKIP_SANITIZE=1 (the normal build only).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KIV_JOBS:-$(nproc)}"

# The plain test build carries no debug information and the sanitizer build
# line tables only (enough for its stack traces): full debug information is
# a large share of the build's time and no test reads it. Both compile the
# library's sources in batches, which takes about a third of the time. The
# plain build is configured as scripts/example.sh configures it, so either
# script reuses what the other compiled in build/.
KIV_TEST_DEPS=ON scripts/setup.sh build -DKIV_BUILD_TESTS=ON -DKIV_BUILD_BENCH=OFF -DKIV_DEBUG_INFO=-g0 -DKIV_UNITY_BUILD=ON
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

if [[ "${KIV_SKIP_SANITIZE:-0}" != "1" ]]; then
    KIV_BUILD_TYPE=Debug scripts/setup.sh build-asan -DKIV_SANITIZE=ON -DKIV_BUILD_TESTS=ON -DKIV_BUILD_BENCH=OFF -DKIV_BUILD_EXAMPLES=OFF -DKIV_DEBUG_INFO=-g1 -DKIV_UNITY_BUILD=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
fi
