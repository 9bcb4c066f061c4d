#!/usr/bin/env bash
# Runs a command while the updater's loopback HTTPS test server serves a scratch folder;
# the command finds the server's address in VELMO_TEST_SERVER_URL and the folder in
# VELMO_TEST_SERVED_DIR. Each "--also NAME CERT KEY" serves the same with another
# certificate, at VELMO_TEST_<NAME>_URL. The server and the folder end with the command.
# usage: with-https-server.sh SERVER_SCRIPT CERT KEY [--also NAME CERT KEY]... COMMAND [ARGS...]
set -euo pipefail
server_script=$1 cert=$2 key=$3
shift 3
names=() others=()
while [[ ${1:-} == --also ]]; do
  names+=("$2") others+=("$3" "$4")
  shift 4
done
served="$(mktemp -d)"
output="$(mktemp)"
node "$server_script" "$cert" "$key" "$served" "${others[@]}" >"$output" &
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
read -r -a ports < <(sed -n 's/^listening //p' "$output")
((${#ports[@]} == ${#names[@]} + 1)) || { echo "with-https-server.sh: the server did not start" >&2; exit 1; }
# By name: Wine checks the certificate's name but not its IP address entries.
export VELMO_TEST_SERVER_URL="https://localhost:${ports[0]}" VELMO_TEST_SERVED_DIR="$served"
for i in "${!names[@]}"; do
  export "VELMO_TEST_${names[i]}_URL=https://localhost:${ports[i + 1]}"
done
"$@"
