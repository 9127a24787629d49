#!/usr/bin/env bash
# The glossary spreadsheet import (import_glossary_spreadsheet, headless) over the files of
# generate_sheets.py: per file the wall time, the peak memory of the process and what the
# user gets (the term count and the second term's target, or the refusal's text).
#   bench/glossary/run.sh BUILD_DIR [LANGUAGES_JSON]    e.g. '["en","zh-CN"]' (the default)
# Set COMMANDS to run another build of sorvantide-commands against the same files, ONLY
# to a file-name pattern (e.g. '*.csv') to run some of them.
set -euo pipefail
build_dir=$1
languages=${2:-'["en","zh-CN"]'}
binary=${COMMANDS:-"$build_dir/src/app/tools/sorvantide-commands"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/generate_sheets.py" "$work/sheets"
for file in "$work"/sheets/${ONLY:-*}; do
  args=$(printf '{"path": "%s", "fileId": "f", "languages": %s}' "$file" "$languages")
  /usr/bin/time -f '%e %M' -o "$work/time" "$binary" call import_glossary_spreadsheet "$args" > "$work/out" 2>/dev/null || true
  read -r seconds peak_kb < <(tail -1 "$work/time")
  outcome=$(python3 - "$work/out" <<'PY'
import json, sys
last = open(sys.argv[1], "rb").read().splitlines()[-1]
reply = json.loads(last)
if "ok" in reply:
    terms = reply["ok"]["terms"]
    print(json.dumps({"terms": len(terms), "secondTarget": terms[1]["target"] if len(terms) > 1 else None}, ensure_ascii=False))
else:
    print(json.dumps({"error": reply["error"]}, ensure_ascii=False))
PY
)
  printf '{"file": "%s", "bytes": %d, "seconds": %s, "peakMB": %d, "outcome": %s}\n' \
    "$(basename "$file")" "$(stat -c %s "$file")" "$seconds" $((peak_kb / 1024)) "$outcome"
done
