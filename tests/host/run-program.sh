#!/bin/sh
# Starts a program for WebKitWebDriver and keeps what WebDriver never reports: when it
# was started (DIR/started: ns since the epoch, taken just before it starts), the
# program's process id (DIR/pid) and how it ended (DIR/exit: its exit code, or 128 + the
# number of the signal that ended it).
# The program gets SIGTERM when this script ends or is killed (as WebDriver does when a
# session ends), so it never outlives the driver that started it.
# usage: run-program.sh DIR PROGRAM [ARGS...]
dir=$1
shift
date +%s%N >"$dir/started"
setpriv --pdeathsig TERM -- "$@" &
program=$!
printf '%s\n' "$program" >"$dir/pid"
trap 'kill -TERM "$program" 2>/dev/null' TERM INT HUP
# A trapped signal interrupts `wait`; wait again until the program has really ended.
while :; do
  wait "$program"
  code=$?
  kill -0 "$program" 2>/dev/null || break
done
printf '%s\n' "$code" >"$dir/exit.part" && mv "$dir/exit.part" "$dir/exit"
