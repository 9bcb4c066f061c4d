#!/usr/bin/env bash
# Runs a Windows test program with wine64 in the given Wine prefix, on an Xvfb display of
# its own, and ends every Wine process of the prefix afterwards. Nothing asks, downloads
# or waits without a bound: no Mono or Gecko, no desktop menu entries, time limits on
# every step.
# usage: run-under-wine.sh PREFIX --boot              makes (or updates) the prefix
#        run-under-wine.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
[[ -x $wine ]] || wine="$(command -v wine64)"
[[ -x $wineserver ]] || wineserver="$(command -v wineserver)"

display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
finish() {
  timeout 30 "$wineserver" -k 2>/dev/null || true
  timeout 30 "$wineserver" -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap finish EXIT
for _ in $(seq 200); do  # at most 10 s
  [[ -s "$display_file" ]] || ! kill -0 "$xvfb" 2>/dev/null && break
  sleep 0.05
done
[[ -s "$display_file" ]] || { echo "run-under-wine.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(<"$display_file")"

if [[ ${1:-} == --boot ]]; then
  mkdir -p "$WINEPREFIX"
  timeout -k 10 300 "$wine" wineboot.exe --init
  exit
fi
timeout -k 10 150 "$wine" "$@"
