#!/usr/bin/env bash
# Installs what is missing, builds, and runs the engine benchmark: four loggers,
# 48 kHz stereo, lame at 128 kbit/s, beside the programs a station would run
# instead, on both kinds of test tones.
#   benchmark.sh [seconds] [runs] [--ours-only] [--tones=burst|latency|both]
# (default 60 s, 3 runs). The program's window is shown as an operator sees
# it, on the display in DISPLAY or else on a private virtual display, and then
# unmapped. Run it on a quiet machine: nothing else building or testing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" liquidsoap jackd2 rotter
"$root/scripts/build.sh" "$root/build"
xvfb=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi
QT_QPA_PLATFORM=xcb "$root/build/tests/engine_benchmark" "$@"
