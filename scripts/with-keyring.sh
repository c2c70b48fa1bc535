#!/usr/bin/env bash
# Runs a command inside a D-Bus session of its own with a fresh, unlocked gnome-keyring, so
# tests can use the real Secret Service without touching the user's keyring.
#   scripts/with-keyring.sh <command> [args...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

exec dbus-run-session -- bash -c '
  set -euo pipefail
  # A password on stdin creates the login keyring unlocked; it becomes the default
  # collection, so nothing ever prompts.
  eval "$(printf "sorvia-test" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  "$@"
  status=$?
  exit $status
' with-keyring "$@"
