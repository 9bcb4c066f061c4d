#!/usr/bin/env bash
# Runs a command in the desktop program's test environment: an Xvfb display of its own, a real
# keyring on a private session bus, a network reported as available, and
# VELMO_DESKTOP_AUTOMATION naming the test build of the program. Where it is allowed,
# all of it runs in network and process namespaces of its own: the local backend's fixed
# port cannot clash with anything else, and every process started inside ends with it (a
# program window a failed test left open would otherwise keep CTest waiting on its output).
# usage: desktop-env.sh PATH/TO/velmo-automation COMMAND [ARGS...]   (run from anywhere)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(realpath "$1")"
shift
if [[ -z "${VELMO_DESKTOP_NETNS:-}" ]] && unshare -n -p -f true 2>/dev/null; then
  exec env VELMO_DESKTOP_NETNS=1 unshare -n -p -f --kill-child "$0" "$binary" "$@"
fi
[[ -n "${VELMO_DESKTOP_NETNS:-}" ]] && ip link set lo up
export VELMO_DESKTOP_AUTOMATION="$binary"
# With only loopback, GLib's network monitor finds no default route and the page reads
# navigator.onLine as false, so the program would never check for updates. GLib's plain
# monitor reports the network as available; connections still reach loopback only.
export GIO_USE_NETWORK_MONITOR=base
# A new web-view network process was caught hung for good on GLib's type locks: a D-Bus
# connect on a second thread against the first network session on the main one, after
# which WebDriver drops the session as a hung page. The dconf settings backend makes such
# a connect from a thread of its own in every web-view process; settings kept in memory
# need no bus.
export GSETTINGS_BACKEND=memory
cd "$root"
# Xvfb picks a free display itself (-displayfd) and names it once it is ready, so runs
# started at the same time (xvfb-run -a can hand both the same number) never share one.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
until [[ -s "$display_file" ]]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "desktop-env.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(<"$display_file")"
"$root/host/tests/with-test-keyring.sh" "$@"
