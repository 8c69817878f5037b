#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds the minimal C
# example against the installed copy twice, through pkg-config and through
# find_package(kiv) in a CMake project, the README's C++ example and the
# reading example (examples/read.c) through pkg-config, and runs them: the
# reader on xlsx fixtures written by other programs.
# Usage: installed.sh <build dir> <source dir> <scratch dir> [sanitizer flags]
set -euo pipefail
build=$1
sources=$2
scratch=$3
flags=${4:-}
source=$sources/examples/minimal.c
readme=$sources/README.md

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
# The reading example: the file the minimal example wrote (as the README
# shows it), every sheet of a file, one sheet found by its name, dates of
# both date systems, formulas with and without cached results.
cc -std=c99 -Wall -Wextra -pedantic -Werror $flags "$sources/examples/read.c" \
    $(pkg-config --cflags --libs kiv) -Wl,-rpath,$(pkg-config --variable=libdir kiv) -o "$scratch/read"
fixtures=$sources/tests/data/xlsx
read_out=$scratch/read.out
# A time of day alone, as python3-openpyxl writes one (0.3541666 in h:mm:ss).
/usr/bin/python3 -c 'import sys, datetime, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "Times"
wb.active["A1"] = datetime.time(8, 30)
wb.save(sys.argv[1])' "$scratch/times.xlsx"
{
    "$scratch/read" "$scratch/with_pkg_config.xlsx"
    "$scratch/read" "$fixtures/lo_mixed.xlsx"
    "$scratch/read" "$fixtures/openpyxl_mixed.xlsx" Values
    "$scratch/read" "$fixtures/openpyxl_1904.xlsx"
    # Dated values and formulas of a 1904 workbook, and a number past the last date.
    "$scratch/read" "$fixtures/hand_dated_formulas_1904.xlsx"
    # A chart sheet between two worksheets, and the worksheet after it by name.
    "$scratch/read" "$fixtures/openpyxl_chart_sheet.xlsx"
    "$scratch/read" "$fixtures/openpyxl_chart_sheet.xlsx" After
    "$scratch/read" "$scratch/times.xlsx"
} >"$read_out"
expected=$(cat <<'OUT'
Sheet "Sheet1" A1:B1
  A1 text "Total"
  B1 number 42.5
Sheet "Mixed" A1:E3
  A1 number 1.5
  B1 number 2.5
  C1 formula =A1+B1, cached number 4
  D1 formula =1/0, cached error #DIV/0!
  E1 number 1
  A2 rich text "plain and bold and red italic"
  B2 date-time 2024-02-29
  C2 number 3.14159
  D2 text "custom style"
  E2 formula =CONCATENATE("x",A1), cached text "x1.5"
  A3 text "merged centred"
  C3 text "  keeps spaces  "
Sheet "HiddenLO" A1:A1
  A1 number 7
Sheet "Values" A1:F6
  A1 number 42
  B1 text "plain text"
  C1 boolean TRUE
  D1 date-time 2024-02-29 13:45:30
  E1 formula =A1*2, no cached result
  F1 error #N/A
  A2 number -7.25
  B2 text "  padded  "
  C2 boolean FALSE
  D2 date-time 1900-03-01
  E2 formula =B1&" more", no cached result
  F2 error #DIV/0!
  A3 number 12345678901234
  B3 text "Ünïcødé ✓ 日本"
  A4 number 1e-09
  B4 text "a literal A stays"
  B5 text "line one
line two"
  A6 text "merged"
Sheet "Dates1904" A1:B2
  A1 date-time 2024-02-29
  B1 number 1
  A2 date-time 1904-01-02 06:00:00
Sheet "Dates" A1:B4
  A1 date-time 2018-05-05
  B1 date-time 2018-05-05 12:00:00
  A2 formula =A1, cached date-time 2018-05-05
  B2 formula =B1, cached date-time 2018-05-05 12:00:00
  A3 formula =A1+1, cached number 41764
  A4 number 55555555
  B4 formula =A4, cached number 55555555
Sheet "First" A1:B4
  A1 text "Month"
  B1 text "Sales"
  A2 text "Jan"
  B2 number 10
  A3 text "Feb"
  B3 number 12.5
  A4 text "Mar"
  B4 number 9
Sheet 2: a chart sheet, no cells
Sheet "After" A1:B1
  A1 text "after the chart"
  B1 number 7
Sheet "After" A1:B1
  A1 text "after the chart"
  B1 number 7
Sheet "Times" A1:A1
  A1 date-time 08:30:00
OUT
)
if [[ $(cat "$read_out") != "$expected" ]]; then
    echo "examples/read.c printed something else than expected:"
    diff <(echo "$expected") "$read_out" || true
    exit 1
fi
# A sheet name the file lacks, and a file that is none, fail with a message.
check_read_fails() {
    local message=$1 err
    shift
    if err=$("$scratch/read" "$@" 2>&1 >/dev/null); then
        echo "read $* succeeded"
        exit 1
    fi
    if [[ $err != "$message"* ]]; then
        echo "read $* said: $err"
        exit 1
    fi
}
check_read_fails 'no sheet named "Nowhere"' "$fixtures/lo_mixed.xlsx" Nowhere
check_read_fails "loading failed: Unrecognized file type: $scratch/missing.xlsx" "$scratch/missing.xlsx"
echo "installed library builds and runs the minimal example both ways, the README's C++ example and the reader"
