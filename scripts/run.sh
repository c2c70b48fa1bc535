#!/usr/bin/env bash
# Installs what is needed, builds the release preset and runs sorvia against the development
# server on loopback, where a demo account is ready to sign in with. Arguments go to sorvia.
# The data folder is the user's own (~/TervaneDovrique). The development server stops when
# sorvia exits.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display: DISPLAY and WAYLAND_DISPLAY are both empty." >&2
  echo "run: on a machine without a screen, run it inside a virtual one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target sorvia devserver
build=build/release

# A build without its own server settings talks to the development server's default ports
# (config/server_config.h): the account API on 127.0.0.1:8081, signing on 127.0.0.1:8080.
output="$(mktemp)"
"$build/devserver" --demo-account > >(tee "$output") &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$output"' EXIT

until grep -q '^listening ' "$output"; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run: the development server did not start; are ports 8081 and 8080 free?" >&2
    exit 1
  fi
  sleep 0.1
done
read -r _ email password < <(grep '^demo-account ' "$output")
echo "run: sign in with e-mail $email and password $password"

status=0
"$build/sorvia" "$@" || status=$?
exit "$status"
