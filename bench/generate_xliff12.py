#!/usr/bin/env python3
"""Writes a synthetic XLIFF 1.2 file for the rule-engine benchmark.

usage: generate_xliff12.py SEGMENTS OUT

One trans-unit per segment, English to German, with numbers, measurements and inline
tags. Known faults recur at fixed intervals so every run finds the same issues: a number
left out (every 10th), a tag left out (every 13th), an empty target (every 17th), an
extra tag (every 19th).
"""
import random
import sys
from xml.sax.saxutils import escape

SOURCE = ("the device comprises a housing with ports and connectors according to claim "
          "wherein said first layer is arranged above the second substrate").split()
TARGET = ("das Gerät umfasst ein Gehäuse mit Anschlüssen und Steckern nach Anspruch wobei "
          "die erste Schicht über dem zweiten Substrat angeordnet ist").split()


def words(rng, vocabulary, n):
    return " ".join(rng.choice(vocabulary) for _ in range(n))


def unit(rng, i):
    number = rng.randint(2, 9999)
    size = f"{rng.randint(1, 99)}.{rng.randint(0, 9)}"
    source = (f"{escape(words(rng, SOURCE, 6))} {number} <g id=\"1\">{escape(words(rng, SOURCE, 3))}</g> "
              f"{size} mm <x id=\"2\"/> {escape(words(rng, SOURCE, 5))}.")
    target_number = "" if i % 10 == 0 else str(number)
    bold = escape(words(rng, TARGET, 3))
    tagged = bold if i % 13 == 0 else f"<g id=\"1\">{bold}</g>"
    extra = " <x id=\"9\"/>" if i % 19 == 0 else ""
    target = (f"{escape(words(rng, TARGET, 6))} {target_number} {tagged} {size.replace('.', ',')} mm "
              f"<x id=\"2\"/> {escape(words(rng, TARGET, 5))}.{extra}")
    if i % 17 == 0:
        target = ""
    return (f'<trans-unit id="u{i}"><source>{source}</source>'
            f'<target state="translated">{target}</target></trans-unit>\n')


def main():
    count = int(sys.argv[1])
    rng = random.Random(11)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n'
                  '<xliff xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">\n'
                  '<file original="bench.txt" datatype="plaintext" source-language="en-US" target-language="de-DE">\n'
                  '<body>\n')
        for i in range(1, count + 1):
            out.write(unit(rng, i))
        out.write("</body>\n</file>\n</xliff>\n")


if __name__ == "__main__":
    main()
