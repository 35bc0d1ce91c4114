#!/usr/bin/env python3
"""Checks the program's folders against the layer table in the README.

  scripts/check-layers.py [SOURCE_DIR]

Each folder of the table may include only itself and the folders on the
lines above it; sim/ only itself. Every include that breaks this is named
with its file and line, and the exit code is 1. tests/, bench/ and tools/
use any layer and are not checked.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
readme = (root / "README.md").read_text(encoding="utf-8")

layout = readme.split("\n## Layout", 1)
if len(layout) < 2:
    sys.exit("README.md has no '## Layout' section")
order = []
for line in layout[1].splitlines():
    if line.startswith("## "):
        break
    m = re.match(r"\|\s*\d+\s*\|\s*`([a-z]+)/`", line)
    if m:
        order.append(m.group(1))
if not order:
    sys.exit("README.md's Layout section has no layer table")

allowed = {folder: set(order[: i + 1]) for i, folder in enumerate(order)}
allowed["sim"] = {"sim"}
known = set(allowed)

include = re.compile(r'^\s*#\s*include\s+"([A-Za-z_]+)/')
faults = []
checked = 0
for folder in allowed:
    for path in sorted((root / folder).glob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        checked += 1
        for number, text in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = include.match(text)
            if not m or m.group(1) not in known or m.group(1) in allowed[folder]:
                continue
            where = f"{path.relative_to(root)}:{number}"
            if folder == "sim":
                faults.append(f"{where}: sim/ includes {m.group(1)}/; the simulator depends only on itself")
            else:
                faults.append(f"{where}: {folder}/ includes {m.group(1)}/, which is below it in the README's layer table")

for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} include(s) against the layers")
    sys.exit(1)
print(f"{checked} files in {len(allowed)} folders include only their own layer and those above it")
