#!/usr/bin/python3
"""Writes a copy of a font file under another family name.

The program asks for its icon fonts by family; the free fonts that stand in
for them carry their own names.

usage: rename_family.py SOURCE TARGET FAMILY
"""
import sys

from fontTools.ttLib import TTFont


def main():
    source, target, family = sys.argv[1:4]
    font = TTFont(source)
    names = font["name"]
    postscript = family.replace(" ", "")
    # Typographic family names would win over the plain ones; drop them.
    for name_id in (16, 17, 21, 22):
        names.removeNames(nameID=name_id)
    for name_id, text in ((1, family), (2, "Regular"), (3, postscript), (4, family), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)  # Windows, Unicode BMP, en-US
        names.setName(text, name_id, 1, 0, 0)      # Macintosh, Roman, English
    font.save(target)


if __name__ == "__main__":
    main()
