#!/usr/bin/env bash
# Compiles the library and the fuzz targets with clang 14 (scripts/fuzz.sh
# builds them with it), syntax only. The library's sources are compiled as
# one translation unit: two sources whose file-local names clash fail here,
# as they would in one batch of the unity build, whatever the batch size.
# Installs clang 14 when missing. CI runs it; it takes about a minute of
# one core.
# Usage: scripts/clang_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
KIV_FUZZ=ON scripts/setup.sh --packages-only

out=build-clang-check
mkdir -p "$out"
unit="$out/library.cpp"
# The sources in the order CMake batches them.
: >"$unit"
for dir in common mta number_format dovan interface; do
    find "$PWD/$dir" -name '*.cpp' | LC_ALL=C sort | sed 's/.*/#include "&"/' >>"$unit"
done
mdds=$(pkg-config --cflags-only-I mdds-2.0 | sed 's/-I/-isystem /g')
# mdds's rtree iterators trip clang's C++20 reversed-operator warning.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wno-ambiguous-reversed-operator -I. $mdds)

echo "clang check: the library, $(wc -l <"$unit") sources in one unit"
clang++-14 "${flags[@]}" -DKIV_BUILDING_LIBRARY "$unit"

# The fuzz targets and the replay main as the test builds link them (each
# target's entry point renamed), also in one unit.
fuzz_unit="$out/fuzz.cpp"
: >"$fuzz_unit"
: >"$out/fuzz_targets.inc"
for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    printf '#define LLVMFuzzerTestOneInput kiv_fuzz_%s\n#include "%s"\n#undef LLVMFuzzerTestOneInput\n' \
        "$name" "$PWD/$src" >>"$fuzz_unit"
    echo "KIV_FUZZ_TARGET($name)" >>"$out/fuzz_targets.inc"
done
echo "#include \"$PWD/fuzz/replay/replay_main.cpp\"" >>"$fuzz_unit"
echo "clang check: the fuzz targets"
clang++-14 "${flags[@]}" -I"$out" "$fuzz_unit"
echo "clang check: passed"
