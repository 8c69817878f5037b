#!/usr/bin/env python3
"""Checks the user documentation against the headers a client installs.

- README.md's copies of examples/minimal.c and examples/read.c (its first
  two C blocks with a main function, in that order) are the files, byte for
  byte.
- Every function that README.md and docs/behaviour.md name is declared in
  the installed headers (interface/kiv.h, interfaces.h, enum.h, export.h),
  outside their comments: a name in backquotes that holds an underscore
  (`ws_set_num`) or is written with its parentheses (`release()`,
  `ws_set_num(ws, 1, 2, 42.5)`, `ws->set_num(1, 2, 42.5)`), and a name with
  an underscore called in a C or C++ code block, unless the block defines
  it (a helper of an example).

Usage: readme_check.py <source dir>
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
documents = ['README.md', 'docs/behaviour.md']
headers = ['interface/kiv.h', 'interface/interfaces.h', 'interface/enum.h', 'interface/export.h']

IDENT = r'[A-Za-z_][A-Za-z0-9_]*'


def without_comments(code):
    code = re.sub(r'/\*.*?\*/', ' ', code, flags=re.S)
    return re.sub(r'//[^\n]*', ' ', code)


declared = set()
for header in headers:
    declared |= set(re.findall(IDENT, without_comments((root / header).read_text())))

# A call: a lower-case name followed by "(", not a member of a namespace or a
# file name (std::fprintf, make_fuzz_seeds.py).
CALL = re.compile(r'(?<![\w:.])([a-z][a-z0-9_]*[a-z0-9])\s*\(')
# A name alone in backquotes, with an underscore inside (not a prefix such
# as `ws_`).
BARE = re.compile(r'^[a-z][a-z0-9_]*_[a-z0-9_]*[a-z0-9]$')
# A function a code block defines: a type and the name at a line's start.
DEFINED = re.compile(r'^(?:static\s+)?[A-Za-z_][\w:]*[\s*]+([a-z][a-z0-9_]*)\s*\(', re.M)
# The C library's own functions that the prose calls.
STANDARD = {'printf', 'fprintf'}


def names_in_span(span):
    found = set(CALL.findall(span)) - STANDARD
    if BARE.match(span):
        found.add(span)
    return found


problems = []
checked = set()
for name in documents:
    text = (root / name).read_text()
    blocks = []

    def keep_block(match):
        blocks.append((match.group(1), match.group(2)))
        return '\n'

    prose = re.sub(r'^```(\w*)\n(.*?)^```$', keep_block, text, flags=re.S | re.M)
    used = set()
    for span in re.findall(r'`([^`\n]+)`', prose):
        used |= names_in_span(span)
    for lang, code in blocks:
        if lang in ('c', 'cpp'):
            code = without_comments(code)
            defined = set(DEFINED.findall(code))
            used |= {n for n in CALL.findall(code) if '_' in n and n not in defined}
    for used_name in sorted(used):
        checked.add(used_name)
        if used_name not in declared:
            problems.append(f'{name}: `{used_name}` is not declared in the installed headers')

    if name == 'README.md':
        copies = [code for lang, code in blocks if lang == 'c' and 'int main' in code]
        for i, example in enumerate(['examples/minimal.c', 'examples/read.c']):
            if len(copies) <= i:
                problems.append(f'README.md: no copy of {example} (C block {i + 1} with main)')
            elif copies[i] != (root / example).read_text():
                problems.append(f'README.md: its copy of {example} differs from the file')

for p in problems:
    print(p)
print(f'{len(checked)} names checked in {", ".join(documents)}; {len(problems)} problems')
sys.exit(1 if problems else 0)
