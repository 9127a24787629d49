#!/usr/bin/env python3
"""Writes a synthetic SDLXLIFF file for benchmarks.

usage: generate_sdlxliff.py SEGMENTS OUT   (two segments per unit, inline tags, comments,
every seventh segment locked, an occasional tracked change)

About 540 bytes a segment: 100000 segments give 54 MB, 930000 about 500 MiB.
"""
import argparse
import random

WORDS = ("the device comprises a housing with 12 ports and 3.5 mm connectors according to "
         "claim wherein said first layer is arranged above second substrate at 25 °C").split()
TARGET_WORDS = ("das Gerät umfasst ein Gehäuse mit 12 Anschlüssen und 3,5 mm Steckern nach "
                "Anspruch wobei die erste Schicht über dem zweiten Substrat bei 25 °C").split()

HEADER = """<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2" sdl:version="1.0">
<file original="bench.docx" datatype="x-sdlfilterframework2" source-language="en-US" target-language="de-DE">
<header>
<fmt-defs><fmt-def id="f1"><value key="Bold">True</value></fmt-def><fmt-def id="f2"><value key="TextPosition">Superscript</value></fmt-def></fmt-defs>
<tag-defs>
<tag id="pt1"><bpt name="cf" word-end="false">&lt;cf bold=&quot;True&quot;&gt;</bpt><ept name="cf" word-end="false">&lt;/cf&gt;</ept><fmt id="f1"/></tag>
<tag id="pt2"><bpt name="cf">&lt;cf superscript=&quot;True&quot;&gt;</bpt><ept name="cf">&lt;/cf&gt;</ept><fmt id="f2"/></tag>
<tag id="pt3"><ph name="field">&lt;field type=&quot;page&quot;/&gt;</ph></tag>
</tag-defs>
<cmt-defs>
"""


def sentence(rng, words, n):
    return " ".join(rng.choice(words) for _ in range(n))


def inline(rng, words):
    a, b, c = sentence(rng, words, 5), sentence(rng, words, 3), sentence(rng, words, 6)
    return f'{a} <g id="pt1">{b}</g> {c} <x id="pt3"/> x<g id="pt2">2</g> &amp; more'


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("segments", type=int, help="number of segments to write")
    parser.add_argument("out", help="the file to write")
    args = parser.parse_args()
    count = args.segments
    out_path = args.out
    rng = random.Random(7)
    units = (count + 1) // 2
    comments = max(1, units // 50)
    with open(out_path, "w", encoding="utf-8") as out:
        out.write(HEADER)
        for c in range(comments):
            out.write(f'<cmt-def id="c{c}"><Comments><Comment severity="Medium" user="rev" '
                      f'date="2024-01-01T00:00:00" version="1.0">Check term {c}</Comment></Comments></cmt-def>\n')
        out.write("</cmt-defs>\n</header>\n<body>\n")
        segment = 0
        for u in range(units):
            mids = [str(segment + 1), str(segment + 2)]
            segment += 2
            src = "".join(f'<mrk mtype="seg" mid="{m}">{inline(rng, WORDS)}</mrk> ' for m in mids)
            tgt_parts = []
            for m in mids:
                body = inline(rng, TARGET_WORDS)
                if int(m) % 11 == 0:
                    body += ' <mrk mtype="x-sdl-deleted" sdl:revid="r1">alt</mrk><mrk mtype="x-sdl-added" sdl:revid="r2">neu</mrk>'
                if int(m) % 50 == 0:
                    body = f'<mrk mtype="x-sdl-comment" sdl:cid="c{(int(m) // 50) % comments}">{body}</mrk>'
                tgt_parts.append(f'<mrk mtype="seg" mid="{m}">{body}</mrk> ')
            segdefs = "".join(
                f'<sdl:seg id="{m}" conf="Translated" origin="tm" percent="100"'
                + (' locked="true"' if int(m) % 7 == 0 else "")
                + "/>" for m in mids)
            out.write(f'<trans-unit id="{u:08x}-5c4e-4f1a-9a6b-{u:012x}">\n'
                      f'<source>{sentence(rng, WORDS, 10)}</source>\n'
                      f'<seg-source>{src}</seg-source>\n'
                      f'<target>{"".join(tgt_parts)}</target>\n'
                      f'<sdl:seg-defs>{segdefs}</sdl:seg-defs>\n</trans-unit>\n')
        out.write("</body>\n</file>\n</xliff>\n")


if __name__ == "__main__":
    main()
