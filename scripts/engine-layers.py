#!/usr/bin/env python3
"""The engine's folders and the includes between them.

Prints the files of each folder of src/engine and the folder-level include edges, and fails when
an include runs the wrong way (a folder including one it may not rest on) or the folders include
each other in a cycle. The normal build runs it as the test engine_layers.

Usage: engine-layers.py [SOURCE_ROOT]
"""

import os
import re
import sys

# What each folder may include; "." is the engine object and its hosts at the top of src/engine.
ALLOWED = {
    "format": set(),
    "align": set(),
    "undo": {"format"},
    ".": {"format", "align"},
    "runs": {".", "format", "align", "undo"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/(?:([a-z]+)/)?[A-Za-z0-9_]+\.h"', re.M)


def folder_of(path):
    parts = path.split(os.sep)
    return parts[0] if len(parts) > 1 else "."


def scan(engine):
    files, edges = {}, {}
    for folder, _, names in os.walk(engine):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), engine)
            source = folder_of(path)
            files.setdefault(source, []).append(path)
            with open(os.path.join(engine, path), encoding="utf-8") as f:
                for m in INCLUDE.finditer(f.read()):
                    target = m.group(1) or "."
                    if target != source:
                        edges.setdefault((source, target), []).append(path)
    return files, edges


def cycles(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    found, path = set(), []

    def walk(node):
        if node in path:
            found.add(tuple(path[path.index(node):]))
            return
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            walk(nxt)
        path.pop()

    for start in sorted(graph):
        walk(start)
    # One entry per cycle, whichever folder it was entered at.
    return sorted({min(c[i:] + c[:i] for i in range(len(c))) for c in found})


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files, edges = scan(os.path.join(root, "src", "engine"))
    for folder in sorted(files):
        print(f"{folder}: {len(files[folder])} files")
    faults = 0
    for (a, b), where in sorted(edges.items()):
        wrong = b not in ALLOWED.get(a, set())
        faults += wrong
        print(f"{a} -> {b}: {len(where)}{'  WRONG WAY: ' + ' '.join(where) if wrong else ''}")
    for c in cycles(edges):
        faults += 1
        print("cycle: " + " -> ".join(c + (c[0],)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
