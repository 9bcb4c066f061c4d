#!/usr/bin/env bash
# The configure option VELMO_WEBVIEW2_SDK, through the module the configure step includes
# (web_view.cmake): unset, the stand-in; set to anything but a folder with the SDK's
# headers and loader, or without the adapter in the tree, configuring fails and says why.
# usage: check-web-view-option.sh CMAKE WEB_VIEW_MODULE
set -euo pipefail
cmake=$1 module=$2
adapter="$(dirname "$module")/web_view_webview2.cpp"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
# expect DESCRIPTION SDK_FOLDER WANTED: WANTED is "ok" (the module succeeds) or a part of
# its error message.
expect() {
  local output status=0
  output="$("$cmake" -DVELMO_WEBVIEW2_SDK="$2" -P "$module" 2>&1)" || status=$?
  output="$(tr -s ' \n' ' ' <<<"$output")"
  if [[ $3 == ok ]] && ((status == 0)); then
    echo "ok: $1"
  elif [[ $3 != ok ]] && ((status != 0)) && [[ $output == *"$3"* ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1 (exit $status): $output" >&2
    failures=$((failures + 1))
  fi
}

sdk="$work/sdk"
mkdir -p "$sdk/build/native/include" "$sdk/build/native/x64"
touch "$sdk/build/native/include/WebView2.h" "$sdk/build/native/x64/WebView2Loader.dll.lib"

expect "unset: the stand-in" "" ok
expect "a folder that does not exist" "$work/nowhere" "VELMO_WEBVIEW2_SDK is \"$work/nowhere\", which is no folder"
expect "a file, not a folder" "$sdk/build/native/include/WebView2.h" "which is no folder"
expect "a folder without the SDK's headers" "$work" "$work/build/native/include/WebView2.h is missing"
expect "the SDK without its loader" "$sdk" "$sdk/build/native/x64/WebView2Loader.dll is missing"
touch "$sdk/build/native/x64/WebView2Loader.dll"
if [[ -e $adapter ]]; then
  expect "the SDK, with the adapter in the tree" "$sdk" ok
else
  expect "the SDK, without the adapter in the tree" "$sdk" "web_view_webview2.cpp is not in this tree"
fi

((failures == 0))
