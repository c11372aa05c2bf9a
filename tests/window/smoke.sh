#!/bin/sh
# smoke.sh PROGRAM: starts the player's program, waits until it says "Setting video-mode" (its
# start-up is through), then closes it as a closed window does (an interrupt) and shows what
# it printed. Gives up after 20 s; ctest looks for the line in the output.
out=$(mktemp)
# A program started in the background of a script ignores interrupts unless told otherwise.
env --default-signal=INT "$1" >"$out" 2>&1 &
pid=$!
tries=0
until grep -q "Setting video-mode" "$out"; do
  kill -0 "$pid" 2>/dev/null || break
  tries=$((tries + 1))
  [ "$tries" -ge 400 ] && break
  sleep 0.05
done
kill -INT "$pid" 2>/dev/null
wait "$pid"
status=$?
cat "$out"
rm -f "$out"
exit "$status"
