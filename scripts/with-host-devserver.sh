#!/usr/bin/env bash
# Runs a test built for Windows against the Linux development server that SORVIA_HOST_DEVSERVER
# names, as a Windows machine would reach a server on its network: this starts it on free
# loopback ports and tells the test, through SORVIA_DEVSERVER_OUTPUT, the file (a Windows path,
# through Wine's drive Z:) where the server writes its ports and the codes it e-mails. The server
# ends with this script. Without SORVIA_HOST_DEVSERVER the test starts devserver.exe itself.
#   scripts/with-host-devserver.sh <command> [args...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi
if [ -z "${SORVIA_HOST_DEVSERVER:-}" ]; then
  echo "with-host-devserver: SORVIA_HOST_DEVSERVER is not set; the test's server runs under Wine"
  exec "$@"
fi
program="$(realpath "$SORVIA_HOST_DEVSERVER")"
output="$(mktemp "${TMPDIR:-/tmp}/devserver.XXXXXX")"
# Killed with this script, however it ends.
setpriv --pdeathsig KILL "$program" --port 0 --sign-port 0 >"$output" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$output"' EXIT
until grep -q '^listening ' "$output"; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-host-devserver: $program ended before listening:" >&2
    cat "$output" >&2
    exit 1
  fi
  sleep 0.1
done
echo "with-host-devserver: $program $(grep -m1 '^listening ' "$output")"
export SORVIA_DEVSERVER_OUTPUT="Z:${output//\//\\}"
status=0
"$@" || status=$?
exit "$status"
