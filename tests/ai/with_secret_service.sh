#!/usr/bin/env bash
# Runs a test program inside a private D-Bus session with a fresh, unlocked GNOME
# Keyring whose files live in a temp folder removed afterwards.
#   with_secret_service.sh PROGRAM [ARGS...]
set -euo pipefail
if [[ -z "${SORVANTIDE_PRIVATE_BUS:-}" ]]; then
  export SORVANTIDE_PRIVATE_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
keyring_pid=
# The keyring daemon outlives the private bus, and with it any file it inherited (a lock a
# caller holds while the tests run): end it with the test program.
cleanup() {
  if [[ -n "$keyring_pid" ]]; then kill "$keyring_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The first unlock creates the login keyring with this password and makes it the default collection.
printf 'test-only-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
keyring_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}' || true)
"$@"
