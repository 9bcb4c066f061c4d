#!/usr/bin/env bash
# The keyring tests: against a real gnome-keyring-daemon, then with no session bus at all.
set -euo pipefail
tests="$1"
here="$(cd "$(dirname "$0")" && pwd)"
env -u DISPLAY -u WAYLAND_DISPLAY "$here/with-test-keyring.sh" "$tests" --gtest_filter="KeyringStore.*"
DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/velmo-no-bus" "$tests" --gtest_filter="NoSecretService.*"
