#!/usr/bin/env bash
# Load run against the jump server on loopback with wrk: REQUESTS requests (default
# 10,000) over CONNECTIONS connections (default 50) on each route the add-in and the
# report use. Prints wrk's summary per route and the server's threads and resident
# memory before, at the peak and after. (wrk runs for its whole -d window; the cap ends the
# requests early, so its rate line is left out of the capped runs.) Then slow clients
# (slow_clients.py): 1,000 connections trickling a header line every 2 s, 1,000 idle
# ones and 1,000 trickling an oversized body, each for 20 s, while the add-in's identity
# request is timed every 100 ms; the server's threads and memory are sampled meanwhile.
# Usage: bench/jump_server/load.sh BUILD_DIR [REQUESTS] [CONNECTIONS] [SLOW_CLIENTS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=${1:?usage: bench/jump_server/load.sh BUILD_DIR [REQUESTS] [CONNECTIONS]}
requests=${2:-10000}
connections=${3:-50}
slow_clients=${4:-1000}
command -v wrk >/dev/null || { echo "load: wrk is missing (run scripts/setup)" >&2; exit 1; }
server="$build_dir/src/app/tools/sorvantide-jump-server"
[[ -x "$server" ]] || { echo "load: $server is not built" >&2; exit 1; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
work=$(mktemp -d)
fixture="$work/load.sdlxliff"
echo '<xliff version="1.2"/>' > "$fixture"
# No display: every jump ends at once with NOT_RUNNING, so the run measures the server.
env -u DISPLAY XDG_RUNTIME_DIR="$work" "$server" "$port" 2>"$work/server.log" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.05; done

sample() { awk '/^Threads|^VmRSS/ {printf "%s %s %s  ", $1, $2, $3}' /proc/$pid/status; echo; }
peak_threads=0
peak_rss=0
watch_peak() {
  while kill -0 $pid 2>/dev/null; do
    read -r threads rss < <(awk '/^Threads/ {t=$2} /^VmRSS/ {r=$2} END {print t, r}' /proc/$pid/status 2>/dev/null)
    ((threads > peak_threads)) && peak_threads=$threads
    ((rss > peak_rss)) && peak_rss=$rss
    echo "$peak_threads $peak_rss" > "$work/peak"
    sleep 0.02
  done
}

echo "before: $(sample)"
watch_peak &
watcher=$!
export JUMP_REQUESTS=$requests
for route in identity check jump; do
  echo "== $route: $requests requests, $connections connections"
  JUMP_ROUTE=$route JUMP_FILE="$fixture" wrk -t4 -c"$connections" -d60s -s "$here/route.lua" "http://127.0.0.1:$port" |
    grep -E "Latency|Non-2xx|Socket errors|answers"
  echo "after $route: $(sample)"
done
# wrk's own rate divides by the whole -d window; an open-ended run gives the real one.
echo "== identity for 10 s, no cap"
wrk -t4 -c"$connections" -d10s -H "X-Sorvantide-Tavrel: V" "http://127.0.0.1:$port/sorvantide-qa/info" |
  grep -E "Requests/sec|requests in|Socket errors"
echo "after: $(sample)"
for kind in head idle oversized; do
  echo "== slow clients: $slow_clients $kind, identity request timed meanwhile"
  python3 "$here/slow_clients.py" "$port" "$kind" "$slow_clients" 2 20 &
  slow=$!
  sleep 10
  echo "while held: $(sample) fds: $(ls /proc/$pid/fd | wc -l)"
  wait $slow
  echo "after $kind: $(sample)"
done
kill $watcher 2>/dev/null || true
wait $watcher 2>/dev/null || true
read -r peak_threads peak_rss < "$work/peak"
echo "peak during the runs: Threads: $peak_threads  VmRSS: $peak_rss kB"
