#!/usr/bin/env python3
"""Writes translation files shaped to cost the reader far more than their size, for the
reader's cost and memory figures.

usage: generate_hostile.py SHAPE SIZE OUT

SIZE is a byte count with an optional K/M suffix (64M). Shapes:
  flat          <x/> elements side by side
  deep          nesting far past the limit, then one text
  attributes    elements with many short attributes
  long-text     units whose source and target are long plain texts
  duplicate-id  units that all share the id "a"
  comment       one comment holding "<tag></" over and over, then one unit
"""
import sys


def units_with_one_id(size):
    unit = '<trans-unit id="a"><source>x</source><target>y</target></trans-unit>\n'
    return "<xliff><file><body>\n" + unit * (size // len(unit)) + "</body></file></xliff>\n"


def write(out, shape, size):
    head, tail = "<xliff>", "</xliff>\n"
    room = size - len(head) - len(tail)
    if shape == "flat":
        out.write(head + "<x/>" * (room // 4) + tail)
    elif shape == "deep":
        depth = room // 7
        out.write(head + "<g>" * depth + "t" + "</g>" * depth + tail)
    elif shape == "attributes":
        element = "<x " + " ".join(f'a{i}=""' for i in range(30)) + "/>"
        out.write(head + element * (room // len(element)) + tail)
    elif shape == "long-text":
        words = "the device comprises a housing with ports and connectors according to claim one "
        text = (words * (100000 // len(words)))[:100000]
        unit = f'<trans-unit id="{{}}"><source>{text}</source><target>{text}</target></trans-unit>\n'
        count = max(1, size // (2 * len(text) + 80))
        out.write("<xliff><file><body>\n" + "".join(unit.format(i) for i in range(count)) + "</body></file></xliff>\n")
    elif shape == "duplicate-id":
        out.write(units_with_one_id(size))
    elif shape == "comment":
        piece = "<tag></"
        out.write("<xliff><file><header><!--" + piece * (size // len(piece)) +
                  '--></header><body><trans-unit id="1"><source>s</source></trans-unit></body></file></xliff>\n')
    else:
        sys.exit(f"unknown shape {shape}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    shape, size_text, path = sys.argv[1:]
    factor = {"K": 1024, "M": 1024 * 1024}.get(size_text[-1:].upper(), 1)
    size = int(size_text.rstrip("KkMm")) * factor
    with open(path, "w", encoding="utf-8") as out:
        write(out, shape, size)


if __name__ == "__main__":
    main()
