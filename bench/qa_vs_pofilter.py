#!/usr/bin/env python3
"""The local rule engine against pofilter (translate-toolkit) on one XLIFF 1.2 file.

usage: qa_vs_pofilter.py QA_BINARY FILE [--glossary TERMS.json] [--runs N]

Runs the engine (whole process: read, parse, check, print) and pofilter (its default
checks) on FILE, each N times (default 3), and prints one JSON line with the median wall
times, segments per second and the ratio. pofilter comes from Debian's translate-toolkit.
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


def timed(command):
    started = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - started, result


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
    engine_times, qa_ms, segments, issues = [], [], 0, 0
    for _ in range(args.runs):
        seconds, result = timed(engine)
        last = json.loads(result.stdout.decode().strip().splitlines()[-1])
        if "error" in last:
            sys.exit(f"engine failed: {last['error']}")
        engine_times.append(seconds)
        qa_ms.append(last["qaMs"])
        segments, issues = last["segments"], last["issues"]

    pofilter_times = []
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.xlf")
        for _ in range(args.runs):
            seconds, _ = timed([pofilter, "--progress=none", "-i", args.file, "-o", out])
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
    }))


if __name__ == "__main__":
    main()
