#!/bin/sh
# Sorvantide update replacer. Started by the application after it has downloaded and
# verified a release next to its executable, as:  sh replacer.sh -Config <file.json>
# Waits for the application to end, checks both executables again, swaps them, starts
# the new build with SORVANTIDE_UPDATE_TOKEN set and waits for its ready marker; rolls
# back to the old executable when the new build exits or stays silent. The outcome goes
# to the result file; the script removes its own files.
#
# Values from the configuration are only ever passed as quoted arguments, never
# evaluated. Waits in milliseconds may be shortened through SORVANTIDE_UPDATE_EXIT_WAIT_MS,
# SORVANTIDE_UPDATE_READY_WAIT_MS and SORVANTIDE_UPDATE_KILL_WAIT_MS.
set -u
# The script's own commands run with a fixed PATH; the builds it starts get the PATH the
# application had (the grammar server's java may be found through it).
app_path_set=${PATH+1}
app_path=${PATH-}
PATH=/usr/bin:/bin
export PATH
# A build that an earlier update started still carries its token; the builds started
# here must get only this update's token, or none.
unset SORVANTIDE_UPDATE_TOKEN

[ "$#" -eq 2 ] && [ "$1" = "-Config" ] || exit 2
config_file=$2

# Prints the top-level member `want` of a compact JSON object (strings unescaped,
# numbers as written); exit status 1 when it is missing, 2 when the text is malformed.
json_member='
function fail(code) { status = code; exit code }
function ws() { while (i <= n && index(" \t\r\n", substr(text, i, 1)) > 0) i++ }
function expect(c) { ws(); if (substr(text, i, 1) != c) fail(2); i++ }
function hexval(h,   k, v, d) {
  v = 0
  for (k = 1; k <= 4; k++) {
    d = index("0123456789abcdef", tolower(substr(h, k, 1)))
    if (d == 0) fail(2)
    v = v * 16 + d - 1
  }
  return v
}
function str(   out, c, e, code) {
  expect("\"")
  out = ""
  while (1) {
    if (i > n) fail(2)
    c = substr(text, i, 1); i++
    if (c == "\"") return out
    if (c != "\\") { out = out c; continue }
    e = substr(text, i, 1); i++
    if (e == "\"" || e == "\\" || e == "/") out = out e
    else if (e == "b") out = out "\b"
    else if (e == "f") out = out "\f"
    else if (e == "n") out = out "\n"
    else if (e == "r") out = out "\r"
    else if (e == "t") out = out "\t"
    else if (e == "u") {
      code = hexval(substr(text, i, 4)); i += 4
      if (code < 1 || code > 127) fail(2)
      out = out sprintf("%c", code)
    } else fail(2)
  }
}
function scalar(   start) {
  start = i
  while (i <= n && index("-+.0123456789eEtrufalsn", substr(text, i, 1)) > 0) i++
  if (i == start) fail(2)
  return substr(text, start, i - start)
}
{ text = (NR > 1) ? text "\n" $0 : $0 }
END {
  if (status) exit status
  n = length(text); i = 1; found = 0
  expect("{"); ws()
  if (substr(text, i, 1) != "}") {
    while (1) {
      key = str(); expect(":"); ws()
      value = (substr(text, i, 1) == "\"") ? str() : scalar()
      if (key == want) { if (found) fail(2); found = 1; result = value }
      ws(); c = substr(text, i, 1); i++
      if (c == "}") break
      if (c != ",") fail(2)
    }
  } else i++
  ws(); if (i <= n) fail(2)
  if (!found) exit 1
  printf "%s", result
}'

# Sets REPLY to the configuration's member $1.
read_member() {
  REPLY=$(LC_ALL=C awk -v want="$1" "$json_member" < "$config_file" && printf x) || return 1
  REPLY=${REPLY%x}
}

is_digits() { case $1 in '' | *[!0-9]*) return 1 ;; esac; }
is_uuid() {
  case $1 in
    [0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]-[0-9a-f][0-9a-f][0-9a-f][0-9a-f]-[0-9a-f][0-9a-f][0-9a-f][0-9a-f]-[0-9a-f][0-9a-f][0-9a-f][0-9a-f]-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) return 0 ;;
  esac
  return 1
}
wait_ms() {
  if is_digits "${1:-}"; then REPLY=$1; else REPLY=$2; fi
}
now_ms() { date +%s%3N; }
lower() { printf '%s' "$1" | tr 'A-Z' 'a-z'; }

# True while process $1 runs (an ended child that nobody reaped yet counts as ended).
is_running() {
  is_digits "$1" || return 1
  stat_line=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  state=${stat_line##*) }
  state=${state%% *}
  [ "$state" != Z ] && [ "$state" != X ]
}

# Sets REPLY to the lower-case SHA-256 of file $1, or `failure` to the tool's message.
digest_of() {
  if ! REPLY=$(sha256sum -- "$1" 2>&1); then failure=$REPLY; return 1; fi
  REPLY=${REPLY#\\}
  REPLY=${REPLY%% *}
}

# An update file: directly in the portable folder, named after this update's token,
# and not the target itself.
is_update_path() {
  case $1 in /*) ;; *) return 1 ;; esac
  [ "${1%/*}" = "$folder" ] || return 1
  name=${1##*/}
  prefix=".sorvantide-update-$token."
  [ "${name#"$prefix"}" != "$name" ] || return 1
  [ "$1" != "$target" ]
}

start_target() {
  # $1: the token to hand over, or empty for none.
  (
    cd -- "$folder" || exit 127
    if [ -n "$app_path_set" ]; then PATH=$app_path; else unset PATH; fi
    if [ -n "$1" ]; then
      SORVANTIDE_UPDATE_TOKEN=$1
      export SORVANTIDE_UPDATE_TOKEN
    fi
    exec "$target"
  ) < /dev/null > /dev/null 2>&1 &
  child=$!
}

json_text() {
  printf '%s' "$1" | LC_ALL=C awk 'BEGIN { ORS = "" }
    { if (NR > 1) print "\\n"
      gsub(/\\/, "\\\\"); gsub(/"/, "\\\""); gsub(/\t/, "\\t"); gsub(/\r/, "\\r")
      gsub(/[\001-\037\177]/, ""); print }'
}

write_result() {
  case ${result##*/} in update-result.json) ;; *) return 0 ;; esac
  printf '{"success":%s,"message":"%s"}' "$1" "$(json_text "$2")" > "$result" 2> /dev/null || :
}

# --- preparation: a configuration that cannot be read ends the script here ---
for member in target staged backup config script ready result token pid oldHash newHash size; do
  read_member "$member" || exit 1
  case $member in
    target) target=$REPLY ;;
    staged) staged=$REPLY ;;
    backup) backup=$REPLY ;;
    config) config_path=$REPLY ;;
    script) script=$REPLY ;;
    ready) ready=$REPLY ;;
    result) result=$REPLY ;;
    token) token=$REPLY ;;
    pid) pid=$REPLY ;;
    oldHash) old_hash=$REPLY ;;
    newHash) new_hash=$REPLY ;;
    size) size=$REPLY ;;
  esac
done
is_digits "$pid" && is_digits "$size" || exit 1
wait_ms "${SORVANTIDE_UPDATE_EXIT_WAIT_MS:-}" 60000; exit_wait=$REPLY
wait_ms "${SORVANTIDE_UPDATE_READY_WAIT_MS:-}" 90000; ready_wait=$REPLY
wait_ms "${SORVANTIDE_UPDATE_KILL_WAIT_MS:-}" 10000; kill_wait=$REPLY
folder=${target%/*}
moved_old=0
committed=0
child=
failure=

run_update() {
  case $target in /*) ;; *) failure="Unexpected target filename"; return 1 ;; esac
  if [ "$(lower "${target##*/}")" != "sorvantide.exe" ]; then failure="Unexpected target filename"; return 1; fi

  for path in "$staged" "$backup" "$script" "$config_path"; do
    if ! is_uuid "$token" || ! is_update_path "$path"; then failure="Unexpected update path"; return 1; fi
  done

  deadline=$(($(now_ms) + exit_wait))
  while is_running "$pid"; do
    if [ "$(now_ms)" -ge "$deadline" ]; then failure="Current process did not close"; return 1; fi
    sleep 0.25
  done

  digest_of "$target" || return 1
  if [ "$REPLY" != "$(lower "$old_hash")" ]; then failure="Current executable changed"; return 1; fi

  if ! length=$(stat -c %s -- "$staged" 2>&1); then failure=$length; return 1; fi
  digest_of "$staged" || return 1
  if [ "$length" != "$size" ] || [ "$REPLY" != "$(lower "$new_hash")" ]; then
    failure="Downloaded executable failed verification"
    return 1
  fi

  if ! out=$(mv -f -T -- "$target" "$backup" 2>&1); then failure=$out; return 1; fi
  moved_old=1
  if ! out=$(mv -f -T -- "$staged" "$target" 2>&1); then failure=$out; return 1; fi

  start_target "$token"

  deadline=$(($(now_ms) + ready_wait))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if [ -f "$ready" ]; then
      marker=$(cat -- "$ready" 2> /dev/null && printf x)
      if [ "${marker%x}" = "$token" ]; then committed=1; break; fi
    fi
    is_running "$child" || break
    sleep 0.25
  done
  if [ "$committed" != 1 ]; then failure="New version did not open successfully"; return 1; fi

  write_result true "Update completed"
  rm -f -- "$backup" 2> /dev/null
  return 0
}

# Puts the old executable back and starts it (without a token). The backup is renamed
# over the new build in one step, so the target is never missing: when that fails the
# new build stays in place, the backup stays beside it, and the step fails.
roll_back() {
  if [ -n "$child" ] && is_running "$child"; then
    kill -9 "$child" 2> /dev/null
    deadline=$(($(now_ms) + kill_wait))
    while is_running "$child" && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.1; done
  fi
  [ -e "$backup" ] || return 0
  mv -f -T -- "$backup" "$target" 2> /dev/null || return 1
  start_target ""
}

clean_up() {
  for path in "$staged" "$config_path" "$script"; do
    if is_update_path "$path"; then rm -f -- "$path" 2> /dev/null; fi
  done
  case ${ready##*/} in "update-ready-$token") rm -f -- "$ready" 2> /dev/null ;; esac
}

if run_update; then
  clean_up
  exit 0
fi
if [ "$moved_old" = 1 ] && [ "$committed" != 1 ]; then
  if roll_back; then write_result false "$failure"; fi
else
  write_result false "$failure"
fi
clean_up
exit 1
