#!/bin/sh
# Starts a program for WebKitWebDriver and writes how it ended to a file, which WebDriver
# itself never reports: the exit code, or 128 + the signal that ended it.
# usage: record-exit.sh EXIT_FILE PROGRAM [ARGS...]
# The program gets SIGTERM if this script is killed (as WebDriver does when a session
# ends), so it never outlives its session.
exit_file=$1
shift
setpriv --pdeathsig TERM -- "$@" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null' TERM INT HUP
# A trapped signal interrupts `wait`; wait again until the program has really ended.
while :; do
  wait "$program"
  code=$?
  kill -0 "$program" 2>/dev/null || break
done
printf '%s\n' "$code" >"$exit_file.part" && mv "$exit_file.part" "$exit_file"
