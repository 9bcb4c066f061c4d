#!/usr/bin/env bash
# Runs a command in the desktop program's test environment: an Xvfb display, a real
# keyring on a private session bus, a network reported as available, and
# VELMO_DESKTOP_AUTOMATION naming the test build of the program. Where it is allowed,
# all of it runs in a network namespace of its own, so the local backend's fixed port
# cannot clash with anything else.
# usage: desktop-env.sh PATH/TO/velmo-automation COMMAND [ARGS...]   (run from anywhere)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(realpath "$1")"
shift
if [[ -z "${VELMO_DESKTOP_NETNS:-}" ]] && unshare -n true 2>/dev/null; then
  exec env VELMO_DESKTOP_NETNS=1 unshare -n "$0" "$binary" "$@"
fi
[[ -n "${VELMO_DESKTOP_NETNS:-}" ]] && ip link set lo up
export VELMO_DESKTOP_AUTOMATION="$binary"
# With only loopback, GLib's network monitor finds no default route and the page reads
# navigator.onLine as false, so the program would never check for updates. GLib's plain
# monitor reports the network as available; connections still reach loopback only.
export GIO_USE_NETWORK_MONITOR=base
cd "$root"
"$root/host/tests/with-test-keyring.sh" xvfb-run -a -s "-screen 0 1400x1000x24" "$@"
