#!/usr/bin/env bash
# Installs what is missing, builds, brings up the services the program needs
# (audio server, record folders, a private MariaDB when none is configured or
# reachable) and starts the program from build/bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

. "$root/scripts/private-services.sh"
config=$root/build/bin/config.ini
touch "$config"
PRIVATE_DATABASE_DIR=
ensure_audio_server
ensure_record_folders "$config"
ensure_database "$config" "$root/.local/mariadb" "$root/sql/airvault.sql"
PRIVATE_APACHE_DIR=
ensure_web_server "$config" "$root/.local/apache"
trap 'if [ -n "$PRIVATE_DATABASE_DIR" ]; then stop_private_database "$PRIVATE_DATABASE_DIR"; fi
      if [ -n "$PRIVATE_APACHE_DIR" ]; then stop_private_apache "$PRIVATE_APACHE_DIR"; fi' EXIT

"$root/build/bin/airvault" "$@"
