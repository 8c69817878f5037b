#!/usr/bin/env bash
# The library configured as packagers and consuming projects configure it:
# - a project that adds kiv with add_subdirectory gets the library alone
#   (no tests, benchmarks or example) and no -Werror;
# - a top-level configure without GoogleTest, Google Benchmark or a
#   benchmark peer leaves those targets out with a note and succeeds;
# - asking for the tests (KIV_BUILD_TESTS=ON) without GoogleTest fails.
# Only configures: nothing is compiled.
# Usage: configure.sh <source dir> <scratch dir>
set -euo pipefail
sources=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "configure.sh: $*"; exit 1; }

targets() { cmake --build "$1" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p'; }

# A consuming project.
project=$scratch/consumer
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C CXX)
add_subdirectory("$sources" kiv)
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE kiv::kiv)
CMAKE
echo 'int main(void) { return 0; }' >"$project/main.c"
cmake -S "$project" -B "$project/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$scratch/consumer.log" 2>&1 \
    || { cat "$scratch/consumer.log"; fail "a consuming project does not configure"; }
list=$(targets "$project/build")
grep -qx kiv <<<"$list" || fail "the consuming project has no target kiv"
if grep -E '^(test_|bench_|fuzz_|kiv_example)' <<<"$list"; then
    fail "the consuming project builds the targets above"
fi
if grep -q -- '-Werror' "$project/build/compile_commands.json"; then
    fail "a consuming project compiles kiv with -Werror"
fi

# A top-level configure missing the test framework, the benchmark library
# and a benchmark peer.
plain=$scratch/plain
missing=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
cmake -S "$sources" -B "$plain" "${missing[@]}" >"$scratch/plain.log" 2>&1 \
    || { cat "$scratch/plain.log"; fail "a plain configure without GoogleTest and Google Benchmark fails"; }
grep -q "GTest not found" "$scratch/plain.log" || fail "no note that the tests are left out"
grep -q "benchmark not found" "$scratch/plain.log" || fail "no note that the benchmarks are left out"
list=$(targets "$plain")
grep -qx kiv <<<"$list" || fail "the plain configure has no target kiv"
grep -qx kiv_example <<<"$list" || fail "the plain configure has no example"
if grep -E '^(test_|bench_)' <<<"$list"; then
    fail "the plain configure without their frameworks has the targets above"
fi

# The benchmarks with one peer missing: its benchmark alone is left out.
peer=$scratch/peer
cmake -S "$sources" -B "$peer" -DKIV_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=ON \
    >"$scratch/peer.log" 2>&1 || { cat "$scratch/peer.log"; fail "a configure without expat fails"; }
grep -q "xml_zip" "$scratch/peer.log" || fail "no note that bench_xml_zip is left out"
list=$(targets "$peer")
grep -qx bench_xml_zip <<<"$list" && fail "bench_xml_zip is built without expat"
grep -qx bench_csv_load <<<"$list" || fail "the other benchmarks are left out with expat"

# Asked for, a missing framework fails the configure.
if cmake -S "$sources" -B "$scratch/asked" -DKIV_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$scratch/asked.log" 2>&1; then
    fail "KIV_BUILD_TESTS=ON configures without GoogleTest"
fi
echo "configure.sh: passed"
