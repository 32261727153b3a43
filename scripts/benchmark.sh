#!/usr/bin/env bash
# Installs what is missing, builds, and runs the engine benchmark for the given
# number of seconds (default 60): four loggers, 48 kHz stereo, lame at 128 kbit/s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/tests/engine_benchmark" "${1:-60}"
