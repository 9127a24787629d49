#!/usr/bin/env python3
"""Writes a synthetic glossary (a JSON list of TermEntry records) for the rule-engine benchmark.

usage: generate_glossary.py TERMS OUT

English to German, matching the vocabulary of generate_xliff12.py: a few terms that occur in
its segments (its texts draw source and target words independently, so a term kept in
every translation is the unit "mm"; "claim" finds its translation only sometimes, which
gives a steady share of findings), the rest made-up technical terms that mostly do not
occur, a tenth of them written as regular expressions. Deterministic: the same TERMS
always give the same file.
"""
import json
import random
import sys

REAL = [("mm", "mm"), ("claim", "Anspruch")]
SYLLABLES = "ka lo mi ne ru ta ve xo zi pu gra tor bel dan fes lin mor quo sen tix".split()


def word(rng):
    return "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))


def main():
    count, out_path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(11)
    terms = []
    for i, (source, target) in enumerate(REAL):
        entry = {"id": f"real-{i}", "source": source, "target": target}
        if i == 1:
            entry["targetVariants"] = ["Ansprüche"]
            entry["forbiddenTargets"] = ["Forderung"]
        terms.append(entry)
    terms.append({"id": "pattern-0", "source": r"second\s+substrate", "target": r"(zweite[nm]?\s+Substrat|Trägers?)"})
    while len(terms) < count:
        n = len(terms)
        source = " ".join(word(rng) for _ in range(rng.randint(1, 3)))
        target = " ".join(word(rng).capitalize() for _ in range(rng.randint(1, 2)))
        if n % 10 == 0:
            source = source.replace(" ", r"\s+") + "(s)?"
            target = f"({target}|{target}n)"
        terms.append({"id": f"t{n}", "source": source, "target": target})
    with open(out_path, "w", encoding="utf-8") as out:
        json.dump(terms[:count], out, ensure_ascii=False)


if __name__ == "__main__":
    main()
