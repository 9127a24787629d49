#!/usr/bin/env python3
"""The local rule engine against pofilter (translate-toolkit) on one XLIFF 1.2 file.

usage: qa_vs_pofilter.py QA_BINARY FILE [--glossary TERMS.json] [--runs N]

Runs the engine (whole process: read, parse, check, print) and pofilter (its default
checks) on FILE, in turn, N times each (default 3), and prints one JSON line with the
median wall times, segments per second, the ratio of the medians and each pair's ratio. pofilter comes from Debian's translate-toolkit.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, out_path):
    """Runs command with its standard output written to out_path (pofilter writes its
    findings to a file too): the wall time, and the last line written."""
    with open(out_path, "wb") as out:
        started = time.perf_counter()
        subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL, check=False)
        seconds = time.perf_counter() - started
    with open(out_path, "rb") as written:
        lines = written.read().decode().strip().splitlines()
    return seconds, lines[-1] if lines else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("file")
    parser.add_argument("--glossary")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    pofilter = shutil.which("pofilter")
    if pofilter is None:
        sys.exit("pofilter not found: install the Debian package translate-toolkit")

    engine = [args.binary, args.file] + (["--glossary", args.glossary] if args.glossary else [])
    # The two run in turn, engine then pofilter, so that each pair meets the machine in
    # the same state: pofilter's own time varies by a third from one call to the next.
    engine_times, pofilter_times, qa_ms, segments, issues = [], [], [], 0, 0
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.xlf")
        for _ in range(args.runs):
            seconds, last_line = timed(engine, os.path.join(folder, "engine.jsonl"))
            last = json.loads(last_line)
            if "error" in last:
                sys.exit(f"engine failed: {last['error']}")
            engine_times.append(seconds)
            qa_ms.append(last["qaMs"])
            segments, issues = last["segments"], last["issues"]
            seconds, _ = timed([pofilter, "--progress=none", "-i", args.file, "-o", out], os.devnull)
            pofilter_times.append(seconds)

    engine_s = statistics.median(engine_times)
    pofilter_s = statistics.median(pofilter_times)
    print(json.dumps({
        "file": os.path.basename(args.file),
        "segments": segments,
        "issues": issues,
        "engineSeconds": round(engine_s, 3),
        "engineQaMs": statistics.median(qa_ms),
        "pofilterSeconds": round(pofilter_s, 3),
        "engineSegmentsPerSecond": round(segments / engine_s),
        "pofilterSegmentsPerSecond": round(segments / pofilter_s),
        "ratio": round(pofilter_s / engine_s, 1),
        "pairRatios": sorted(round(p / e, 1) for e, p in zip(engine_times, pofilter_times)),
    }))


if __name__ == "__main__":
    main()
