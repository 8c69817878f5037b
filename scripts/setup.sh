#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), configures and
# builds. Usage: scripts/setup.sh [build-dir] [extra cmake args...]
#        scripts/setup.sh --packages-only   (installs the packages, nothing more)
# Environment:
#   KIV_BUILD_TYPE   CMake build type (default RelWithDebInfo)
#   KIV_JOBS         parallel compile jobs (default: the number of cores)
#   KIV_FUZZ=ON      also installs clang 14 and its libFuzzer runtime
#   KIV_TEST_DEPS=ON also installs python3-openpyxl, the tests' reference reader
#   KIV_BENCH_EXTRA=ON also installs the benchmarks' reference programs
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config zlib1g-dev libminizip-dev libjpeg62-turbo-dev
          libmdds-dev libfast-float-dev libutfcpp-dev libgtest-dev libbenchmark-dev)
if [[ "${KIV_FUZZ:-OFF}" == "ON" ]]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi
if [[ "${KIV_TEST_DEPS:-OFF}" == "ON" ]]; then
    # Reference reader of the files we save (tests call /usr/bin/python3).
    packages+=(python3 python3-openpyxl)
fi
if [[ "${KIV_BENCH_EXTRA:-OFF}" == "ON" ]]; then
    # Reference programs of the benchmarks: expat (XML parsing), libxlsxwriter (xlsx saving).
    packages+=(libexpat1-dev libxlsxwriter-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if (( ${#missing[@]} )); then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [[ "${1:-}" == "--packages-only" ]]; then
    exit 0
fi

build_dir="${1:-build}"
shift || true
jobs="${KIV_JOBS:-$(nproc)}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${KIV_BUILD_TYPE:-RelWithDebInfo}" -DKIV_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
