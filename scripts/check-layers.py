#!/usr/bin/env python3
"""Checks that the folders under src/ stay libraries whose floors only point down.

Each folder's CMakeLists.txt declares, in target_link_libraries of its own target, the targets
it uses (tarvex_<folder>). Every #include "<folder>/..." of a file must name its own folder or
one its target declares, and the declared uses must form no cycle. Prints each crossing and
exits 1 when there is one.

    check-layers.py [SOURCE_DIR]
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
src = os.path.join(root, "src")
folders = sorted(d for d in os.listdir(src) if os.path.isfile(os.path.join(src, d, "CMakeLists.txt")))
problems = []

# The executables' folders name their target after the program.
own_targets = {"app": "tarvex-programmer", "stationapp": "tarvex-station"}

def declared_uses(folder):
    text = open(os.path.join(src, folder, "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#.*", "", text)
    target = own_targets.get(folder, "tarvex_" + folder)
    uses = set()
    found = False
    for call in re.finditer(r"target_link_libraries\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        if words and words[0] == target:
            found = True
            uses.update(w[len("tarvex_"):] for w in words[1:] if w.startswith("tarvex_"))
    if not found:
        problems.append(f"src/{folder}/CMakeLists.txt: no target_link_libraries({target} ...)")
    return uses & set(folders)

uses = {folder: declared_uses(folder) for folder in folders}

include = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
for folder in folders:
    for dirpath, _, files in os.walk(os.path.join(src, folder)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                match = include.match(line)
                if not match or match.group(1) not in folders:
                    continue
                used = match.group(1)
                if used != folder and used not in uses[folder]:
                    problems.append(f"{os.path.relpath(path, root)}:{number}: includes {used}/, "
                                    f"which src/{folder} does not declare")

# Floors: a use may never lead back to where it started.
def cycle_from(start):
    stack = [(start, [start])]
    while stack:
        folder, path = stack.pop()
        for used in sorted(uses[folder]):
            if used == start:
                return path + [used]
            if used not in path:
                stack.append((used, path + [used]))
    return None

for folder in folders:
    cycle = cycle_from(folder)
    if cycle:
        problems.append("a cycle of uses: " + " -> ".join(cycle))
        break

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
