#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and the Debian
# package's test after the normal one. Each test starts and stops the private
# servers it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# PipeWire with its PulseAudio server, for the capture test on it. Only here:
# on a machine that just runs the program its user units would compete with
# PulseAudio for the user's audio socket at the next login.
"$root/scripts/install-deps.sh" pipewire pipewire-pulse wireplumber

# Line tables are all the debug information a failing test's stack trace
# needs, and they cost a fraction of full debug information to build.
lines_only=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
"$root/scripts/build.sh" "$root/build" -DAIRVAULT_WERROR=ON -DAIRVAULT_BUILD_TESTS=ON "${lines_only[@]}"
(cd "$root/build" && ctest --output-on-failure -j2)
# Once, from the normal build: the Debian package installed, run and removed.
"$root/tests/package/package-test.sh" "$root/build"

if [ "${AIRVAULT_SKIP_SANITIZE:-0}" != 1 ]; then
  # -O1, as the sanitizers' own guides advise: their checks need no more, and it builds faster.
  "$root/scripts/build.sh" "$root/build-sanitize" -DAIRVAULT_WERROR=ON -DAIRVAULT_SANITIZE=ON -DAIRVAULT_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  (cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j2)
fi
