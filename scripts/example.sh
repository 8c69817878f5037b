#!/usr/bin/env bash
# Sets up, builds and runs the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DKIV_BUILD_BENCH=OFF -DKIV_BUILD_TESTS=OFF
build/kiv_example "$@"
