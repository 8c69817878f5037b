#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds the minimal C
# example against the installed copy twice, through pkg-config and through
# find_package(kiv) in a CMake project, and the README's C++ example through
# pkg-config, and runs them.
# Usage: installed.sh <build dir> <minimal.c> <README.md> <scratch dir> [sanitizer flags]
set -euo pipefail
build=$1
source=$2
readme=$3
scratch=$4
flags=${5:-}

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libkiv.so' | head -1)")
# Both programs find the library without LD_LIBRARY_PATH: through the rpath
# the README's command gives, and the one CMake gives.
unset LD_LIBRARY_PATH

check_run() {
    local program=$1 out
    out=$("$program" "$scratch/$(basename "$program").xlsx")
    if [[ $out != "Total 42.5" ]]; then
        echo "$program printed: $out"
        exit 1
    fi
}

# pkg-config, as the README shows it.
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c99 -Wall -Wextra -pedantic -Werror $flags "$source" \
    $(pkg-config --cflags --libs kiv) -Wl,-rpath,$(pkg-config --variable=libdir kiv) -o "$scratch/with_pkg_config"
check_run "$scratch/with_pkg_config"

# A CMake project.
project=$scratch/project
mkdir -p "$project"
cp "$source" "$project/minimal.c"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(minimal LANGUAGES C)
find_package(kiv REQUIRED)
add_executable(minimal minimal.c)
target_link_libraries(minimal PRIVATE kiv::kiv)
CMAKE
cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$project/build" >/dev/null
check_run "$project/build/minimal"

# The README's C++ example (its first ```cpp block), through pkg-config.
awk '/^```cpp$/ { inside = 1; next } /^```$/ && inside { exit } inside' "$readme" >"$scratch/readme_example.cpp"
if [[ ! -s $scratch/readme_example.cpp ]]; then
    echo "$readme holds no C++ example"
    exit 1
fi
c++ -std=c++20 -Wall -Wextra -Werror $flags "$scratch/readme_example.cpp" \
    $(pkg-config --cflags --libs kiv) -Wl,-rpath,$(pkg-config --variable=libdir kiv) -o "$scratch/readme_example"
check_run "$scratch/readme_example"
echo "installed library builds and runs the minimal example both ways, and the README's C++ example"
