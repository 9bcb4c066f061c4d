#!/usr/bin/env bash
# Checks the Windows program's image: GUI subsystem, 1 MiB stack reserve, the application
# manifest with its one dependency and per-monitor dpi awareness, the version block, and
# icon group 32512 with six 32-bit images of 16, 24, 32, 48, 64 and 256 pixels.
# usage: check-program-image.sh PROGRAM.exe OBJDUMP WRESTOOL ICOTOOL
set -euo pipefail
program=$1 objdump=$2 wrestool=$3 icotool=$4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}

headers="$("$objdump" -p "$program")"
check "GUI subsystem" grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers"
check "1 MiB stack reserve" grep -Eq '^SizeOfStackReserve[[:space:]]+0+100000$' <<<"$headers"

"$wrestool" -x --raw --type=24 --name=1 "$program" >"$work/manifest.xml"
dependencies="$(grep -c '<dependency>' "$work/manifest.xml" || true)"
check "one dependency in the manifest" test "$dependencies" = 1
check "the dependency is common controls 6.0.0.0, any architecture and language" \
  grep -Eq 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"[[:space:]]+processorArchitecture="\*" publicKeyToken="6595b64144ccf1df" language="\*"' \
  <(tr -s ' \n' ' ' <"$work/manifest.xml")
check "the manifest declares per-monitor dpi awareness before any window exists" \
  grep -Eq '<dpiAwareness [^>]*>PerMonitorV2, PerMonitor</dpiAwareness>' "$work/manifest.xml"

"$wrestool" -x --raw --type=16 "$program" >"$work/version.bin"
# The block's texts, one a line: each value follows its name.
iconv -f UTF-16LE -t UTF-8 <"$work/version.bin" | LC_ALL=C tr -c '[:print:]' '\n' | grep -v '^$' >"$work/version.txt" || true
value_of() { grep -A1 -x "$1" "$work/version.txt" | sed -n 2p; }
for field in ProductName:Velmo FileDescription:Velmo CompanyName:velmo FileVersion:0.3.5 ProductVersion:0.3.5; do
  check "version block: ${field%%:*} is \"${field#*:}\"" test "$(value_of "${field%%:*}")" = "${field#*:}"
done
# Translation: language neutral (0x0000), Unicode (1200 = 0x04b0), little-endian.
check "version block: its translation is language neutral and Unicode" \
  test "$(od -An -tx1 -v "$work/version.bin" | tr -d ' \n' | tail -c 8)" = "0000b004"

"$wrestool" -x --type=14 --name=32512 "$program" >"$work/group.ico"
images="$("$icotool" -l "$work/group.ico")"
sizes="$(sed -nE 's/.*--width=([0-9]+) --height=\1 --bit-depth=32 .*/\1/p' <<<"$images" | sort -n | tr '\n' ' ')"
check "icon group 32512 holds 32-bit images of 16 24 32 48 64 256 (found: $sizes)" test "$sizes" = "16 24 32 48 64 256 "
check "icon group 32512 holds six images" test "$(wc -l <<<"$images")" = 6

((failures == 0))
