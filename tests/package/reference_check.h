// The check of relationships and their ids in saved packages that the
// package tests share (python3 and its ElementTree; openpyxl for the plain
// form).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "package/package_util.h"
#include "package/test_util.h"

namespace package_test {

// Checks saved packages: every internal relationship target is an entry,
// every attribute of the relationships namespace (and VML's o:relid) names a
// relationship of its part's relationship file, and openpyxl opens the file.
// One line per file: its name, "refs ok" or the faults, the sheet names, the
// first sheet's A1 and A2, the pivot tables of that sheet and the external
// links' targets. A file given as "saved::original" is checked against the
// package it was saved from, without openpyxl: each id names what the id of
// the same element named there (a part found by the relationship types from
// the package root, a sheet by its name; a target by its bytes, or by its
// root element and name for XML, or its external address). Given as
// "saved:~original" (a copy saved after edits), only elements whose kind the
// original had under the part are compared, and links to
// https://example.com/edit/ are new. The last line counts the files and ids.
inline constexpr const char* sr_checker = R"PY(
import io, sys, zipfile, posixpath, hashlib
import xml.etree.ElementTree as ET
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
RS = "{http://purl.oclc.org/ooxml/officeDocument/relationships}"
RELID = "{urn:schemas-microsoft-com:office:office}relid"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"

def parse(z, name):
    try:
        return ET.fromstring(z.read(name))
    except ET.ParseError:
        return None

def rels_of(z, lower, name):
    """id -> (type, target, entry or None) of the part's relationship file."""
    folder, file = posixpath.split(name)
    rels_name = posixpath.join(folder, "_rels", file + ".rels") if name else "_rels/.rels"
    root = parse(z, lower[rels_name.lower()]) if rels_name.lower() in lower else None
    out = {}
    for r in (root.iter(REL) if root is not None else []):
        target = r.get("Target") or ""
        entry = None
        if r.get("TargetMode") != "External" and not target.startswith("#"):
            full = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
            entry = lower.get(full.lower())
        out[r.get("Id")] = (r.get("Type") or "", target, entry)
    return out

def identity(z, entry):
    root = parse(z, entry)
    if root is None:
        return "bytes " + hashlib.sha1(z.read(entry)).hexdigest()[:12]
    return root.tag.split("}")[-1] + "".join(" %s=%s" % (k, root.get(k)) for k in ("name", "displayName", "id")
                                             if root.get(k) is not None)

def uses(path):
    """{part key: {(element path, attribute): set of targets}}, the ids
    counted, and the ids that name no relationship of their part."""
    faults, out, count = [], {}, 0
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        lower = {n.lower(): n for n in names}
        keys, todo, seen = {}, [("", "")], set()
        while todo:
            name, key = todo.pop()
            if (name, key) in seen:
                continue
            seen.add((name, key))
            keys.setdefault(name, set()).add(key)
            rels = rels_of(z, lower, name)
            sheets = {}
            root = parse(z, name) if name.endswith(".xml") and rels else None
            if root is not None and root.tag == MAIN + "workbook":
                sheets = {s.get(R + "id"): s.get("name") for s in root.iter(MAIN + "sheet")}
            for rid, (kind, target, entry) in rels.items():
                if entry is not None:
                    tail = kind.rsplit("/", 1)[-1]
                    todo.append((entry, key + "/" + tail + ("[%s]" % sheets[rid] if rid in sheets else "")))
        for name in sorted(names):
            if not name.endswith((".xml", ".vml")) or "_rels/" in name:
                continue
            rels, stack = None, []
            try:
                events = list(ET.iterparse(io.BytesIO(z.read(name)), ("start", "end")))
            except ET.ParseError:
                continue
            for event, element in events:
                if event == "end":
                    stack.pop()
                    continue
                stack.append(element.tag.split("}")[-1])
                for attr, value in element.attrib.items():
                    if not (attr.startswith(R) or attr.startswith(RS) or attr == RELID):
                        continue
                    count += 1
                    if rels is None:
                        rels = rels_of(z, lower, name)
                    where = ("/" + "/".join(stack[1:]), attr.split("}")[-1])
                    if value not in rels:
                        faults.append(name + " " + where[0] + " " + where[1] + "=" + value)
                        continue
                    kind, target, entry = rels[value]
                    what = kind.rsplit("/", 1)[-1] + " " + (identity(z, entry) if entry else "ext " + target)
                    for key in keys.get(name, {"?" + name}):
                        out.setdefault(key, {}).setdefault(where, set()).add(what)
    return out, count, faults

files = ids = 0
compared = False
for arg in sys.argv[1:]:
    edited = ":~" in arg
    saved, _, original = arg.partition(":~" if edited else "::")
    found, count, faults = uses(saved)
    files += 1
    ids += count
    if original:
        compared = True
        read = uses(original)[0]
        for key, places in sorted(found.items()):
            for where, targets in sorted(places.items()):
                was = read.get(key, {}).get(where)
                if edited and was is None:
                    continue
                for what in sorted(targets - (was or set())):
                    if not (edited and what.startswith("hyperlink ext https://example.com/edit/")):
                        faults.append("%s %s %s names %s, which it did not name when read" % (key, where[0], where[1], what))
        print(posixpath.basename(saved), "refs ok" if not faults else "faults: " + "; ".join(faults))
        continue
    import openpyxl
    wb = openpyxl.load_workbook(saved)
    ws = wb.worksheets[0]
    links = [link.file_link.Target for link in wb._external_links]
    print(posixpath.basename(saved), "refs ok" if not faults else "faults: " + ", ".join(faults), wb.sheetnames,
          ws["A1"].value, ws["A2"].value, len(ws._pivots), links)
print("files %d ids %d" % (files, ids))
)PY";

// Runs the checker over the files; answers its lines but the count, which
// goes to `counts` when given.
inline std::vector<std::string> sr_check(const temp_dir_t& dir, const std::vector<std::string>& paths,
                                         std::string* counts = nullptr) {
    const std::string script = dir.file("check_references.py");
    std::ofstream(script) << sr_checker;
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& p : paths) command += " '" + p + "'";
    const auto [status, output] = run_command(command);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    if (!lines.empty() && lines.back().starts_with("files ")) {
        if (counts) *counts = lines.back();
        lines.pop_back();
    }
    return lines;
}

}  // namespace package_test
