#!/usr/bin/env bash
# Installs what is missing, builds, and runs the engine benchmark: four loggers,
# 48 kHz stereo, lame at 128 kbit/s, for the given seconds (default 60) and
# runs (default 3). The program's window is shown as an operator sees it: on
# the display in DISPLAY, or else on a private virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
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
QT_QPA_PLATFORM=xcb "$root/build/tests/engine_benchmark" "${1:-60}" "${2:-3}"
