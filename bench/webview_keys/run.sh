#!/usr/bin/env bash
# The predecessor's web-storage key take-over (migrate_vantaproof_webview_keys) over
# generated logs of growing size: the time of the headless command per log. The scan
# is meant to grow in proportion to the log, not to occurrences times its length.
#   bench/webview_keys/run.sh BUILD_DIR [COUNT...]
# SHAPE=nested: COUNT objects nested in one another after the last mention instead of
# COUNT cut-off records (see generate_log.py).
set -euo pipefail
build_dir=$1
shift
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(10000 20000 40000 80000)
binary="$build_dir/src/app/tools/sorvantide-commands"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for count in "${counts[@]}"; do
  rm -rf "$work/home" "$work/data"
  log_dir="$work/data/com.vantaproof.app/EBWebView/Default/Local Storage/leveldb"
  mkdir -p "$log_dir" "$work/home/.vantaproof"
  printf '{"providerApiKeyLists":{"gemini":["a"]}}' > "$work/home/.vantaproof/config.json"
  python3 "$(dirname "$0")/generate_log.py" "$log_dir/000003.log" "$count" "${SHAPE:-cut}"
  bytes=$(stat -c %s "$log_dir/000003.log")
  start=$(date +%s%N)
  # The store is the real Secret Service when one runs; without one the command fails
  # after the scan, which is what is timed here.
  result=$(HOME="$work/home" XDG_DATA_HOME="$work/data" "$binary" call migrate_vantaproof_webview_keys 2>&1 | tail -1 || true)
  end=$(date +%s%N)
  printf '{"shape": "%s", "count": %d, "logBytes": %d, "ms": %d, "result": %s}\n' \
    "${SHAPE:-cut}" "$count" "$bytes" $(((end - start) / 1000000)) "$result"
done
