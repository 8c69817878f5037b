#!/usr/bin/env bash
# Checks the dynamic symbols of the shared library: every C function that the
# public header declares is exported, no C name is exported that it does not
# declare, there are 330 of them, the type information of the interface
# classes is exported, and nothing else of the library's C++ code or of the
# standard library is. Usage: exported_names.sh <libkiv.so> <interface/kiv.h>
set -euo pipefail
lib=$1
header=$2

defined=$(nm -D --defined-only "$lib" | awk '{print $NF}')
demangled=$(nm -D -C --defined-only "$lib" | cut -d' ' -f3-)
status=0

# The C functions: the last name before "(" on each KIV_API line.
names=$(grep -E '^KIV_API ' "$header" | sed -E 's/^([^(]*[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)\(.*/\2/' | LC_ALL=C sort)
count=$(wc -l <<<"$names")
exported_c=$(grep -v '^_Z' <<<"$defined" | LC_ALL=C sort)
# Declared names the library does not export.
for name in $(LC_ALL=C comm -23 <(echo "$names") <(echo "$exported_c")); do
    echo "not exported: $name"
    status=1
done
if (( count != 330 )); then
    echo "$count C functions declared in $header, not 330"
    status=1
fi

# Exported C names (not mangled) that the header does not declare.
for name in $(LC_ALL=C comm -13 <(echo "$names") <(echo "$exported_c")); do
    echo "exported but not declared: $name"
    status=1
done

for class in iDocument iCSVPolicy iWorkbook iWorksheet; do
    if ! grep -qx -- "typeinfo for kiv::$class" <<<"$demangled"; then
        echo "not exported: typeinfo for kiv::$class"
        status=1
    fi
done

# C++ symbols other than the interface classes' stay local.
leaked=$(grep -E '::' <<<"$demangled" | grep -vE '^((vtable|typeinfo|typeinfo name) for )?kiv::i[A-Z][A-Za-z]*(::|$)' || true)
if [[ -n "$leaked" ]]; then
    echo "exported by mistake:"
    head -20 <<<"$leaked"
    status=1
fi
exit $status
