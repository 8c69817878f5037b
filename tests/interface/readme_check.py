#!/usr/bin/env python3
"""Checks the user documentation against the headers a client installs.

- README.md's copy of examples/minimal.c is the file, byte for byte.
- Every function that README.md and docs/behaviour.md name is declared in
  the installed headers (interface/kiv.h, interfaces.h, enum.h, export.h),
  outside their comments: a name in backquotes that holds an underscore
  (`ws_set_num`) or is written with its parentheses (`release()`,
  `ws_set_num(ws, 1, 2, 42.5)`, `ws->set_num(1, 2, 42.5)`), and a name with
  an underscore called in a C or C++ code block.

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


def names_in_span(span):
    found = set(CALL.findall(span))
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
            used |= {n for n in CALL.findall(without_comments(code)) if '_' in n}
    for used_name in sorted(used):
        checked.add(used_name)
        if used_name not in declared:
            problems.append(f'{name}: `{used_name}` is not declared in the installed headers')

    if name == 'README.md':
        minimal = (root / 'examples/minimal.c').read_text()
        copies = [code for lang, code in blocks if lang == 'c' and 'int main' in code]
        if not copies:
            problems.append('README.md: no copy of examples/minimal.c (a ```c block with main)')
        elif copies[0] != minimal:
            problems.append('README.md: its copy of examples/minimal.c differs from the file')

for p in problems:
    print(p)
print(f'{len(checked)} names checked in {", ".join(documents)}; {len(problems)} problems')
sys.exit(1 if problems else 0)
