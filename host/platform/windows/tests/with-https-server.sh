#!/usr/bin/env bash
# Runs a command while the updater's loopback HTTPS test server serves a scratch folder;
# the command finds the server's address in VELMO_TEST_SERVER_URL and the folder in
# VELMO_TEST_SERVED_DIR. The server and the folder end with the command.
# usage: with-https-server.sh SERVER_SCRIPT CERT KEY COMMAND [ARGS...]
set -euo pipefail
server_script=$1 cert=$2 key=$3
shift 3
served="$(mktemp -d)"
output="$(mktemp)"
node "$server_script" "$cert" "$key" "$served" >"$output" &
server=$!
finish() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$served" "$output"
}
trap finish EXIT
for _ in $(seq 200); do  # at most 10 s
  grep -q '^listening ' "$output" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
port="$(sed -n 's/^listening //p' "$output")"
[[ -n $port ]] || { echo "with-https-server.sh: the server did not start" >&2; exit 1; }
# By name: Wine checks the certificate's name but not its IP address entries.
export VELMO_TEST_SERVER_URL="https://localhost:$port" VELMO_TEST_SERVED_DIR="$served"
"$@"
