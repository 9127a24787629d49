#!/usr/bin/env python3
"""Times the core's reader against a bare XML parse of the same file.

usage: parse_medians.py PARSE_BINARY FILE [RUNS]

Runs `PARSE_BINARY FILE` and `PARSE_BINARY FILE --bare` RUNS times each (default 5),
alternating, under /usr/bin/time -v, and prints one JSON line per mode: the median wall
time of the whole process, the median parse time the tool reports, the largest peak
resident set, and that peak over the file size; then the reader's ratios to the bare
parse.
"""
import json
import os
import re
import statistics
import subprocess
import sys


def run_once(binary, path, bare):
    command = ["/usr/bin/time", "-v", binary, path] + (["--bare"] if bare else [])
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {done.stdout}{done.stderr}")
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", done.stderr)
    hours, minutes, seconds = int(wall.group(1) or 0), int(wall.group(2)), float(wall.group(3))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    report = json.loads(done.stdout.strip().splitlines()[-1])
    return {"wallMs": ((hours * 60 + minutes) * 60 + seconds) * 1000, "parseMs": report["parseMs"], "rssKiB": rss}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, path = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    size_kib = os.path.getsize(path) / 1024
    samples = {"reader": [], "bare": []}
    for _ in range(runs):
        samples["reader"].append(run_once(binary, path, False))
        samples["bare"].append(run_once(binary, path, True))
    summary = {}
    for mode, rows in samples.items():
        summary[mode] = {
            "mode": mode,
            "runs": runs,
            "wallMsMedian": round(statistics.median(r["wallMs"] for r in rows)),
            "parseMsMedian": round(statistics.median(r["parseMs"] for r in rows)),
            "peakRssKiB": max(r["rssKiB"] for r in rows),
            "rssPerFileSize": round(max(r["rssKiB"] for r in rows) / size_kib, 2),
        }
        print(json.dumps(summary[mode]))
    reader, bare = summary["reader"], summary["bare"]
    print(json.dumps({
        "fileMiB": round(size_kib / 1024, 1),
        "wallRatio": round(reader["wallMsMedian"] / bare["wallMsMedian"], 2),
        "parseRatio": round(reader["parseMsMedian"] / max(bare["parseMsMedian"], 1), 2),
    }))


if __name__ == "__main__":
    main()
