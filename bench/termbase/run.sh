#!/usr/bin/env bash
# The termbase import over the Glossary Converter path on this platform, by hand:
# `scripts/bench termbase [CONCEPTS] [DESCRIPTION_BYTES]` generates the converter's XML
# (100,000 concepts of about 1 KB by default: a document near the 100 MB limit), installs
# a stand-in GlossaryConverter.exe that hands it over, and runs import_sdltb headlessly.
# Prints the wall time and the peak resident memory of the whole import.
set -euo pipefail
binary=${1:?usage: run.sh BINARY [CONCEPTS] [DESCRIPTION_BYTES]}
concepts=${2:-100000}
description=${3:-420}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data/Programs/Glossary Converter"
python3 "$here/generate_mtf.py" "$work/converted.xml" "$concepts" "$description"
printf 'sdltb' > "$work/bench.sdltb"
converter="$work/data/Programs/Glossary Converter/GlossaryConverter.exe"
cat > "$converter" <<SCRIPT
#!/bin/sh
cp '$work/converted.xml' import.xml
printf 'Errors: 0\nTotal entries: $concepts\nWritten: $concepts\nFiltered: 0\n' > import.xdt.log
SCRIPT
chmod +x "$converter"
echo "converter XML: $(stat -c %s "$work/converted.xml") bytes, $concepts concepts"
args="{\"path\":\"$work/bench.sdltb\",\"sourceLanguage\":\"en-US\",\"targetLanguage\":\"de\",\"requestId\":\"bench\",\"progress\":{\"__sorvantideChannel\":1}}"
HOME="$work/home" XDG_DATA_HOME="$work/data" TMPDIR="$work" \
  /usr/bin/time -f "wall %e s, peak resident memory %M KiB" \
  "$binary" call import_sdltb "$args" > "$work/reply.jsonl"
tail -c 200 "$work/reply.jsonl" | grep -o '"total":[0-9]*,"skipped":[0-9]*,"size":[0-9]*' || tail -n 1 "$work/reply.jsonl"
