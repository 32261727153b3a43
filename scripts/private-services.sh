#!/usr/bin/env bash
# Services the program needs on a fresh machine, brought up the way a desktop
# session and an installer would: an audio server for the user, the default
# record folders, and a MariaDB of the project's own when config.ini names no
# reachable server. Sourced by run.sh; functions only.

# ini_value FILE SECTION KEY: the value, sections and keys compared without case.
ini_value() {
    awk -v section="$2" -v key="$3" '
        BEGIN { section = tolower(section); key = tolower(key) }
        /^[ \t]*\[/ { s = $0; gsub(/^[ \t]*\[|\][ \t\r]*$/, "", s); inside = (tolower(s) == section); next }
        inside && index($0, "=") {
            k = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", k)
            if (tolower(k) == key) { v = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t\r]+$/, "", v); print v; exit }
        }' "$1" 2>/dev/null
}

# The program is a desktop program: without a display Qt would only print an
# error of its own.
require_display() {
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
        return 0
    fi
    cat >&2 <<'MSG'
Airvault is a desktop program and there is no display here (DISPLAY is not set).
Run it from a desktop session, or on a virtual display:
    xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run.sh
MSG
    return 1
}

ensure_audio_server() {
    if pactl info >/dev/null 2>&1; then
        return 0
    fi
    echo "No audio server answers: starting PulseAudio for this user (it keeps running after the program)."
    local log
    log=$(mktemp)
    pulseaudio --start --exit-idle-time=-1 >"$log" 2>&1 || true
    for _ in $(seq 1 50); do
        if pactl info >/dev/null 2>&1; then
            rm -f "$log"
            return 0
        fi
        sleep 0.1
    done
    echo "PulseAudio could not be started ($(tail -n 1 "$log" 2>/dev/null || echo 'no reason given')); the program will find no capture device." >&2
    rm -f "$log"
}

ensure_record_folders() {
    local config=$1 n folder
    for n in 1 2 3 4; do
        folder=$(ini_value "$config" "Station $n Settings" RecordFolder)
        [ -n "$folder" ] || folder=/opt/lampp/htdocs/logger$n
        mkdir -p "$folder" 2>/dev/null || echo "Cannot create record folder $folder" >&2
    done
}

reachable() { timeout 3 bash -c "</dev/tcp/$1/$2" 2>/dev/null; }

# Starts the project's own MariaDB in $1 on 127.0.0.1:$2, creating it with the
# schema and sample data on first use; keeps its data between runs. A stage
# marks itself as under way until it has finished, so one that failed or was
# interrupted is done again by the next run.
start_private_database() {
    local dir=$1 port=$2 schema=$3
    mkdir -p "$dir"
    if [ -e "$dir/installing" ] || [ ! -d "$dir/data/mysql" ]; then
        rm -rf "$dir/data"
        touch "$dir/installing" "$dir/loading"
        mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
            --user=root >"$dir/install.log" 2>&1 || { echo "mariadb-install-db failed, see $dir/install.log" >&2; return 1; }
        rm -f "$dir/installing"
    fi
    mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/sock" --port="$port" --bind-address=127.0.0.1 \
        --user=root --skip-log-bin --pid-file="$dir/mariadbd.pid" >"$dir/server.log" 2>&1 &
    PRIVATE_DATABASE_DIR=$dir
    local up=0
    for _ in $(seq 1 100); do
        if mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1; then up=1; break; fi
        sleep 0.1
    done
    [ "$up" = 1 ] || { echo "The private MariaDB did not start, see $dir/server.log" >&2; return 1; }
    if [ -e "$dir/loading" ]; then
        { mariadb --no-defaults --socket="$dir/sock" -uroot \
            -e "DROP DATABASE IF EXISTS airvault; CREATE DATABASE airvault CHARACTER SET utf8mb4" &&
            mariadb --no-defaults --socket="$dir/sock" -uroot airvault <"$schema" &&
            rm -f "$dir/loading"; } ||
            { echo "Loading $schema into the private MariaDB failed; the next run tries again." >&2; return 1; }
    fi
}

stop_private_database() {
    local dir=$1
    [ -S "$dir/sock" ] && mariadb-admin --no-defaults --socket="$dir/sock" -uroot shutdown >/dev/null 2>&1 || true
}

# Uses the configured server when it answers; otherwise the private one. A
# section that names no server is pointed at the private one, key by key in
# that section (`$4` is the program's own writer of connection keys).
ensure_database() {
    local config=$1 dir=$2 schema=$3 writer=$4 server port
    server=$(ini_value "$config" Connection Server)
    port=$(ini_value "$config" Connection Port)
    if [ -z "$server" ]; then
        server=127.0.0.1
        local keys=(Server=$server)
        [ -n "$port" ] || { port=3307; keys+=(Port=$port); }
        [ -n "$(ini_value "$config" Connection Database)" ] || keys+=(Database=airvault)
        [ -n "$(ini_value "$config" Connection UserName)" ] || keys+=(UserName=root)
        "$writer" "$config" "${keys[@]}"
    fi
    [ -n "$port" ] && [ "$port" != 0 ] || port=3306
    if reachable "$server" "$port"; then
        return 0
    fi
    case $server in
        localhost | 127.0.0.1)
            echo "Starting the private MariaDB on port $port ($dir)."
            start_private_database "$dir" "$port" "$schema"
            ;;
        *) echo "MySQL server $server:$port does not answer; the program will ask for its settings." >&2 ;;
    esac
}

# ini_has_section FILE SECTION: true when the section is there, compared without case.
ini_has_section() {
    awk -v section="$2" '
        BEGIN { section = tolower(section) }
        /^[ \t]*\[/ { s = $0; gsub(/^[ \t]*\[|\][ \t\r]*$/, "", s); if (tolower(s) == section) { found = 1; exit } }
        END { exit !found }' "$1" 2>/dev/null
}

# Starts the project's own Apache in $1 on 127.0.0.1 at a free port from 8080
# on, serving the aliases of $1/alias/*.conf. Prints the port.
start_private_apache() {
    local dir=$1 port=8080
    mkdir -p "$dir/alias" "$dir/logs" "$dir/run"
    while reachable 127.0.0.1 "$port"; do port=$((port + 1)); done
    cat >"$dir/httpd.conf" <<CONF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$dir/run/httpd.pid"
DefaultRuntimeDir "$dir/run"
ErrorLog "$dir/logs/error.log"
User www-data
Group www-data
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
LoadModule dir_module /usr/lib/apache2/modules/mod_dir.so
LoadModule autoindex_module /usr/lib/apache2/modules/mod_autoindex.so
LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so
LoadModule env_module /usr/lib/apache2/modules/mod_env.so
LoadModule cgid_module /usr/lib/apache2/modules/mod_cgid.so
TypesConfig /etc/mime.types
<Directory />
  Require all denied
</Directory>
IncludeOptional "$dir/alias/*.conf"
CONF
    /usr/sbin/apache2 -f "$dir/httpd.conf" -k start >>"$dir/logs/console.log" 2>&1 ||
        { echo "Apache did not start, see $dir/logs/" >&2; return 1; }
    for _ in $(seq 1 100); do
        reachable 127.0.0.1 "$port" && break
        sleep 0.1
    done
    echo "$port"
}

# Waits until the server has ended: it removes its pid file last.
stop_private_apache() {
    local dir=$1
    [ -f "$dir/run/httpd.pid" ] || return 0
    /usr/sbin/apache2 -f "$dir/httpd.conf" -k stop >/dev/null 2>&1 || { rm -f "$dir/run/httpd.pid"; return 0; }
    for _ in $(seq 1 100); do
        [ -f "$dir/run/httpd.pid" ] || return 0
        sleep 0.1
    done
}

# A config.ini without section "Web" gets the project's own Apache, as a station
# would have XAMPP: its alias file (empty until the first Save of a logger's
# settings) and its graceful restart. The server runs while the program does.
ensure_web_server() {
    local config=$1 dir=$2 port
    if ! ini_has_section "$config" Web; then
        mkdir -p "$dir/alias"
        touch "$dir/alias/airvault.conf"
        printf '\n[Web]\nAliasFile=%s\nRestartCommand=/usr/sbin/apache2 -f "%s" -k graceful\n' \
            "$dir/alias/airvault.conf" "$dir/httpd.conf" >>"$config"
    fi
    case $(ini_value "$config" Web AliasFile) in
        "$dir"/alias/*) ;;
        *) return 0 ;;
    esac
    stop_private_apache "$dir"
    PRIVATE_APACHE_DIR=$dir
    port=$(start_private_apache "$dir") || return 0
    echo "Recordings can be browsed at http://127.0.0.1:$port/logger1/ to /logger4/ (private Apache in $dir)."
}
