#!/usr/bin/env bash
# The library configured as packagers and consuming projects configure it:
# - a project that adds kiv with add_subdirectory gets the library alone
#   (no tests, benchmarks or example) and no -Werror;
# - such a project, and one that adds kiv with FetchContent, includes the
#   headers as an installed package gives them (<kiv/kiv.h>, and
#   <kiv/interfaces.h> from C++): its C and C++ sources compile, each alone,
#   with the flags the configure exports (the library is not built);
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

# A consuming project's sources, written as a client of the installed
# package writes them, and its CMakeLists.txt adding kiv by the lines given.
consumer() {
    local project=$1 adding=$2
    mkdir -p "$project"
    cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C CXX)
$adding
add_executable(consumer main.c app.cpp)
target_compile_options(consumer PRIVATE -Wall -Wextra)
target_link_libraries(consumer PRIVATE kiv::kiv)
CMAKE
    cat >"$project/main.c" <<'C'
#include <kiv/kiv.h>

int main(void) {
    kiv_document* doc = create_document();
    if (!doc) return 1;
    doc_release(doc);
    return 0;
}
C
    cat >"$project/app.cpp" <<'CPP'
#include <kiv/interfaces.h>
#include <kiv/kiv.h>

int app() {
    kiv::iDocument* doc = create_document();
    if (!doc) return 1;
    doc->release();
    return 0;
}
CPP
}

# Compiles the consuming project's own sources (not the library's) with the
# commands its configure exported, warnings as errors.
compile_consumer() {
    local project=$1
    /usr/bin/python3 - "$project" <<'PY' || fail "a consuming project's sources do not compile against <kiv/kiv.h>"
import json, os, subprocess, sys
project = sys.argv[1]
with open(os.path.join(project, "build", "compile_commands.json")) as f:
    entries = [e for e in json.load(f) if os.path.dirname(e["file"]) == project]
names = sorted(os.path.basename(e["file"]) for e in entries)
if names != ["app.cpp", "main.c"]:
    sys.exit("configure.sh: the exported commands compile %s, not app.cpp and main.c" % names)
for e in entries:
    done = subprocess.run(e["command"] + " -Werror", shell=True, cwd=e["directory"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("configure.sh: %s\n%s%s" % (e["command"], done.stdout, done.stderr))
PY
}

# A consuming project adding kiv with add_subdirectory.
project=$scratch/consumer
consumer "$project" "add_subdirectory(\"$sources\" kiv)"
cmake -S "$project" -B "$project/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$scratch/consumer.log" 2>&1 \
    || { cat "$scratch/consumer.log"; fail "a consuming project does not configure"; }
compile_consumer "$project"
list=$(targets "$project/build")
grep -qx kiv <<<"$list" || fail "the consuming project has no target kiv"
if grep -E '^(test_|bench_|fuzz_|kiv_example)' <<<"$list"; then
    fail "the consuming project builds the targets above"
fi
if grep -q -- '-Werror' "$project/build/compile_commands.json"; then
    fail "a consuming project compiles kiv with -Werror"
fi

# A consuming project adding kiv with FetchContent, from the source tree.
fetched=$scratch/fetched
consumer "$fetched" "include(FetchContent)
FetchContent_Declare(kiv SOURCE_DIR \"$sources\")
FetchContent_MakeAvailable(kiv)"
cmake -S "$fetched" -B "$fetched/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$scratch/fetched.log" 2>&1 \
    || { cat "$scratch/fetched.log"; fail "a project fetching kiv does not configure"; }
compile_consumer "$fetched"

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
