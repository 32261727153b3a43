#!/usr/bin/env bash
# Installs what is missing, builds, brings up the services the program needs
# (audio server, record folders, a private MariaDB when none is configured or
# reachable, a private Apache when config.ini names no web server) and starts
# the program from build/bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/private-services.sh"

"$root/scripts/install-deps.sh"
require_display
# The program and what it runs, not the test programs.
"$root/scripts/build.sh" "$root/build" -DAIRVAULT_BUILD_TESTS=OFF

config=$root/build/bin/config.ini
touch "$config"
# The private database and web server this run starts, it stops, however it ends;
# an audio server it starts stays, as the user's own would.
PRIVATE_DATABASE_DIR=
PRIVATE_APACHE_DIR=
trap 'if [ -n "$PRIVATE_DATABASE_DIR" ]; then stop_private_database "$PRIVATE_DATABASE_DIR"; fi
      if [ -n "$PRIVATE_APACHE_DIR" ]; then stop_private_apache "$PRIVATE_APACHE_DIR"; fi' EXIT

ensure_audio_server
ensure_record_folders "$config"
ensure_database "$config" "$root/.local/mariadb" "$root/sql/airvault.sql" "$root/build/tools/airvault-connection"
ensure_web_server "$config" "$root/.local/apache"

"$root/build/bin/airvault" "$@"
