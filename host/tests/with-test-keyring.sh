#!/usr/bin/env bash
# Runs a command with a throwaway home, a private D-Bus session bus and a real
# gnome-keyring-daemon whose login keyring is created and unlocked with a password.
# usage: with-test-keyring.sh COMMAND [ARGS...]
set -euo pipefail
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- bash -c '
  printf %s "test keyring password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$@"' keyring "$@"
