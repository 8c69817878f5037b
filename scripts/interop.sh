#!/bin/sh
# Checks that LibreOffice reads the workbooks this library saves with the
# values the originals hold. Outside CI: runs the round-trip tests of the
# worksheet part and the writer-file test of every xlsx fixture with
# KIV_INTEROP_OUT set, so that they leave each saved file there under its
# fixture's name, then has LibreOffice's headless converter turn every sheet
# of the fixture and of the saved file into CSV and compares the two. Installs LibreOffice's spreadsheet component when soffice is
# missing (apt-get, as root or through sudo).
#
# Usage: scripts/interop.sh [build-dir]   (default: build)
# Exit status 0 when every saved file converts to the same CSV as its fixture,
# and every file saved after an edit to the CSV kept in tests/data/xlsx/calculated.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
fixtures="$root/tests/data/xlsx"

if ! command -v soffice >/dev/null 2>&1; then
    echo "interop: installing LibreOffice (libreoffice-calc-nogui)"
    if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends libreoffice-calc-nogui
fi

test_program=$(find "$build" -type f -name test_xml -perm -u+x | head -n 1)
if [ -z "$test_program" ]; then
    echo "interop: no test_xml under $build (build it first)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/saved" "$work/home" "$work/csv"

KIV_INTEROP_OUT="$work/saved" "$test_program" --gtest_filter='*WorksheetRoundTrip.*' >"$work/tests.log" 2>&1 || {
    cat "$work/tests.log" >&2
    echo "interop: the round-trip tests failed" >&2
    exit 1
}
# Files saved after an edit, without the results the edit made out of date:
# LibreOffice calculates them on open to the values kept beside the fixtures.
formula_program=$(find "$build" -type f -name test_formula -perm -u+x | head -n 1)
mkdir -p "$work/saved/edited"
if [ -n "$formula_program" ]; then
    KIV_INTEROP_OUT="$work/saved" KIV_TEST_DATA="$root/tests/data" "$formula_program" \
        --gtest_filter='CalculatedFiles.AChangedInput*' >>"$work/tests.log" 2>&1 || {
        cat "$work/tests.log" >&2
        echo "interop: the calculated-file tests failed" >&2
        exit 1
    }
fi

# Every fixture loaded and saved with no edit (the copies the writer-file
# test leaves), compared below with its fixture like the round-trip copies.
package_program=$(find "$build" -type f -name test_package -perm -u+x | head -n 1)
mkdir -p "$work/saved/writers"
if [ -n "$package_program" ]; then
    # The test's own comparison may fail; the copies are made before it.
    KIV_INTEROP_OUT="$work/saved" KIV_TEST_DATA="$root/tests/data" "$package_program" \
        --gtest_filter='WriterFiles.*' >>"$work/tests.log" 2>&1 || true
fi

# Every sheet of a workbook as CSV (UTF-8, comma, quoted text, values as
# shown), one file per sheet: <out>/<name>-<sheet>.csv.
to_csv() {
    mkdir -p "$2"
    soffice "-env:UserInstallation=file://$work/home" --headless --convert-to \
        'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
        --outdir "$2" "$1" >/dev/null 2>&1
}

checked=0
failed=0
# Converts a saved copy and the fixture of its name ($2 names the set it
# belongs to) and compares the CSV of every sheet.
compare_copy() {
    name=$(basename "$1")
    out="$work/csv/$2-$name"
    if [ ! -f "$fixtures/$name" ]; then
        echo "interop: $name has no fixture of that name" >&2
        failed=$((failed + 1))
        return
    fi
    to_csv "$fixtures/$name" "$out/original"
    to_csv "$1" "$out/saved"
    if [ -z "$(ls "$out/original")" ]; then
        echo "skip $name ($2): LibreOffice converts nothing of the fixture"
        return
    elif [ -z "$(ls "$out/saved")" ]; then
        echo "FAIL $name ($2): LibreOffice converted nothing"
        failed=$((failed + 1))
    elif diff -r "$out/original" "$out/saved" >"$work/diff" 2>&1; then
        echo "ok   $name ($2, $(ls "$out/saved" | wc -l) sheets)"
    else
        echo "FAIL $name ($2)"
        head -n 20 "$work/diff"
        failed=$((failed + 1))
    fi
    checked=$((checked + 1))
}

for saved in "$work"/saved/*.xlsx; do
    if [ -e "$saved" ]; then compare_copy "$saved" round-trip; fi
done
for saved in "$work"/saved/writers/*.xlsx "$work"/saved/writers/*.xlsm "$work"/saved/writers/*.xltx "$work"/saved/writers/*.xltm; do
    if [ -e "$saved" ]; then compare_copy "$saved" writers; fi
done

for saved in "$work"/saved/edited/*.xlsx; do
    [ -e "$saved" ] || continue
    name=$(basename "$saved" .xlsx)
    expected="$fixtures/calculated/$name"
    to_csv "$saved" "$work/csv/edited-$name"
    if diff -r "$expected" "$work/csv/edited-$name" >"$work/diff" 2>&1; then
        echo "ok   $name.xlsx (calculated by LibreOffice on open)"
    else
        echo "FAIL $name.xlsx: LibreOffice calculated other values"
        head -n 20 "$work/diff"
        failed=$((failed + 1))
    fi
    checked=$((checked + 1))
done

echo "interop: $checked saved files checked, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
