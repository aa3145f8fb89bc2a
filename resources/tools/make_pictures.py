#!/usr/bin/env python3
"""Writes every picture of the program into resources/pictures/, the resource list
resources/pictures.qrc and the picture table of resources/pictures/README.md.

Needs the picturetool helper built beside this script (see picturetool.cpp) for the outlines of
the words; set PICTURETOOL to its path when it lives elsewhere.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import draw_art  # noqa: E402
import draw_controls  # noqa: E402

RESOURCES = os.path.dirname(HERE)
PICTURES = os.path.join(RESOURCES, "pictures")
TABLE_START = "<!-- picture table: written by tools/make_pictures.py -->"
TABLE_END = "<!-- end of picture table -->"


def write_qrc(names):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/pictures">']
    lines += ['    <file alias="%s.svg">pictures/%s.svg</file>' % (n, n) for n in names]
    lines += ['</qresource>', '</RCC>', '']
    with open(os.path.join(RESOURCES, "pictures.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write_table(rows):
    readme = os.path.join(PICTURES, "README.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    table = ["| File | Size (px) | Where it is shown |", "|---|---|---|"]
    table += ["| `%s.svg` | %d × %d | %s |" % (n, w, h, use) for n, w, h, use in rows]
    block = TABLE_START + "\n\n" + "\n".join(table) + "\n\n" + TABLE_END
    pattern = re.compile(re.escape(TABLE_START) + ".*?" + re.escape(TABLE_END), re.S)
    if not pattern.search(text):
        sys.exit("README.md has no picture table markers")
    with open(readme, "w", encoding="utf-8") as f:
        f.write(pattern.sub(lambda _: block, text))


def main():
    items = draw_controls.catalogue() + draw_art.catalogue()
    names = [name for name, _, _ in items]
    if len(set(names)) != len(names):
        sys.exit("two pictures share a name")
    rows = []
    for name, svg, use in items:
        svg.save(os.path.join(PICTURES, name + ".svg"))
        rows.append((name, svg.width, svg.height, use))
    write_qrc(sorted(names))
    write_table(rows)
    print("%d pictures written" % len(items))


if __name__ == "__main__":
    main()
