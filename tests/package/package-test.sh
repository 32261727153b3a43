#!/usr/bin/env bash
# The Debian package as a station engineer meets it: built with CPack from the
# build folder $1, installed with apt-get, checked where the desktop looks for
# it, run from /usr against a private MariaDB and PulseAudio to record 5 s on
# logger 1 through the installed lame, installed again over itself with the
# user's settings kept, and removed without leaving a file behind. The package
# is removed and every server stopped however the test ends. Needs root.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: package-test.sh BUILD_FOLDER}" && pwd)
. "$root/scripts/private-services.sh"

fail() { echo "package test FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }
[ "$(id -u)" = 0 ] || fail "needs root to install the package"

T=$(mktemp -d)
chmod 755 "$T"
PRIVATE_DATABASE_DIR=
pids=()
operator=airvault-test-op
apache_started=
cleanup() {
    local code=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$apache_started" ] && apache2ctl stop >/dev/null 2>&1 || true
    getent passwd "$operator" >/dev/null && userdel "$operator" 2>/dev/null || true
    [ -n "$PRIVATE_DATABASE_DIR" ] && stop_private_database "$PRIVATE_DATABASE_DIR"
    if dpkg-query -W -f='${Status}' airvault 2>/dev/null | grep -q "ok installed"; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq airvault >/dev/null 2>&1 || dpkg --purge airvault || true
    fi
    [ "$code" = 0 ] || { echo "--- program output:"; cat "$T/program.log" 2>/dev/null | tail -n 40; }
    rm -rf "$T"
    exit "$code"
}
trap cleanup EXIT
apt_install() { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >"$T/apt.log" 2>&1 || { cat "$T/apt.log"; fail "apt-get install $*"; }; }

step "building the package"
rm -f "$build"/airvault_*.deb
(cd "$build" && cpack -G DEB >"$T/cpack.log" 2>&1) || { cat "$T/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/airvault_*.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "$(basename "$deb")"

step "lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

step "installing beside apache2"
apt_install apache2
cd "$build"
apt_install "./$(basename "$deb")"
dpkg -L airvault >"$T/files"
[ -L /etc/apache2/conf-enabled/airvault.conf ] || fail "the package's Apache configuration is not enabled"
[ "$(stat -c '%U:%G %a' /var/lib/airvault/web)" = "root:airvault 2775" ] ||
    fail "/var/lib/airvault/web is $(stat -c '%U:%G %a' /var/lib/airvault/web)"
apache2ctl configtest >"$T/apache.log" 2>&1 || { cat "$T/apache.log"; fail "Apache refuses its configuration"; }
apache2ctl start >"$T/apache.log" 2>&1 || { cat "$T/apache.log"; fail "Apache does not start"; }
apache_started=1
http() { curl -s -o "$T/http.body" -w '%{http_code}' "http://127.0.0.1$1"; }
# Until the program says otherwise, everything asks for a login nobody has.
for _ in $(seq 1 100); do [ "$(http /airvault/)" = 401 ] && break; sleep 0.1; done
[ "$(http /airvault/)" = 401 ] && [ "$(http /logger1/)" = 401 ] ||
    fail "before the program ran, /airvault/ answers $(http /airvault/) and /logger1/ $(http /logger1/)"
apache_pid=$(cat /var/run/apache2/apache2.pid)
apache_log_lines=$(wc -l </var/log/apache2/error.log)

step "command line and desktop files"
[ "$(command -v airvault)" = /usr/bin/airvault ] || fail "airvault is not /usr/bin/airvault"
answer=$(airvault --version) || fail "airvault --version exited $?"
[ "$answer" = "airvault $version" ] || fail "airvault --version says '$answer', the package is $version"
code=0; airvault --no-such-option 2>"$T/usage" || code=$?
[ "$code" = 2 ] && grep -q "Pemakaian:" "$T/usage" || fail "an unknown option gave exit $code and no usage"
desktop-file-validate /usr/share/applications/airvault.desktop || fail "desktop entry"
grep -qx "Exec=airvault" /usr/share/applications/airvault.desktop || fail "desktop entry does not start airvault"
appstreamcli validate --no-net /usr/share/metainfo/example.orx.airvault.metainfo.xml || fail "AppStream metadata"
for size in 16x16 32x32 48x48 256x256; do
    file "/usr/share/icons/hicolor/$size/apps/airvault.png" | grep -q "PNG image data, ${size/x/ x }" ||
        fail "no $size icon"
done
[ -f /usr/share/icons/hicolor/scalable/apps/airvault.svg ] || fail "no scalable icon"
[ "$(man -w airvault)" = /usr/share/man/man1/airvault.1.gz ] || fail "man -w airvault finds no manual page"
lexgrog /usr/share/man/man1/airvault.1.gz | grep -q "airvault - " || fail "manual page has no name line"

step "the station monitoring's recommendation and alert rules"
dpkg-deb -f "$deb" Recommends | grep -q "prometheus-node-exporter" || fail "node-exporter is not recommended"
promtool check rules /usr/share/doc/airvault/examples/airvault-rules.yml >"$T/promtool.log" 2>&1 ||
    { cat "$T/promtool.log"; fail "the example alert rules"; }

step "recording 5 s on logger 1 with the installed program"
port=3400
while reachable 127.0.0.1 "$port"; do port=$((port + 1)); done
start_private_database "$T/db" "$port" /usr/share/airvault/sql/airvault.sql >/dev/null
sql() { mariadb --no-defaults --socket="$T/db/sock" -uroot -N airvault -e "$1"; }
sql "UPDATE station_settings SET type_id = 1, region_id = 1 WHERE id = 1"

cat >"$T/pa.pa" <<PA
load-module module-sine-source source_name=tone1 rate=48000 frequency=440 source_properties='device.description="Line In 1"'
load-module module-native-protocol-unix auth-anonymous=1 socket=$T/native
PA
HOME=$T pulseaudio --daemonize=no --use-pid-file=false --exit-idle-time=-1 -n -F "$T/pa.pa" >"$T/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$T/native
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || fail "private PulseAudio did not start"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$T/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$T/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$T/display")

# An ordinary operator, allowed to publish by the group alone.
useradd --no-create-home --home-dir "$T/home" --groups airvault --shell /bin/sh "$operator"
as_operator() { setpriv --reuid="$operator" --regid="$operator" --init-groups "$@"; }

# The user's settings, where an installed program keeps them.
home=$T/home
settings=$home/.config/airvault
mkdir -p "$settings" "$T/rec1" "$T/state"
config=$settings/config.ini
printf '[Main Window]\nLeft=0\nTop=0\n\n[Station 1 Settings]\nRecordDeviceName=Line In 1\nRecordFreq=48000\nRecordChannels=1\nRecordFolder=%s\nEncoder=0\nBitrate=128\n' \
    "$T/rec1" >"$config"
"$build/tools/airvault-connection" "$config" Server=127.0.0.1 Port="$port" Database=airvault UserName=root
chown -R "$operator:$operator" "$home" "$T/rec1" "$T/state"

log=$T/program.log
# setpriv and env replace themselves: the pid is the program's.
setpriv --reuid="$operator" --regid="$operator" --init-groups \
    env HOME="$home" XDG_STATE_HOME="$T/state" /usr/bin/airvault >"$log" 2>&1 &
program=$!
pids+=("$program")
wait_for() { # wait_for SECONDS TEXT: until the program has logged the text
    for _ in $(seq 1 $(($1 * 10))); do grep -qF "$2" "$log" && return 0; kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    fail "the program did not log '$2'"
}
wait_for 60 "Audio Recording [1] started OK."
window=
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^ORX Audio Logger$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window showed"
eval "$(xdotool getwindowgeometry --shell "$window")"

step "the operator's Save publishes logger 1 through the package's configuration"
# Logger 1's picture opens its settings; Save is just before Cancel, which has the focus.
dialog=
for _ in $(seq 1 10); do
    xdotool mousemove $((X + 60)) $((Y + 80)); sleep 0.2; xdotool click 1
    for _ in $(seq 1 30); do
        dialog=$(xdotool search --onlyvisible --name '^Setting$' 2>/dev/null | head -n 1) && [ -n "$dialog" ] && break 2
        sleep 0.1
    done
done
[ -n "$dialog" ] || fail "logger 1's settings did not open"
sleep 0.5
xdotool windowfocus --sync "$dialog" key shift+Tab space
for _ in $(seq 1 50); do [ -L /var/lib/airvault/web/logger1 ] && break; sleep 0.1; done
[ -L /var/lib/airvault/web/logger1 ] || fail "Save published nothing: $(ls -la /var/lib/airvault/web)"
[ "$(stat -c %U /var/lib/airvault/web/logger1)" = "$operator" ] || fail "the link is not the operator's"
[ "$(http /logger1/)" = 200 ] && [ "$(http /airvault/)" = 200 ] ||
    fail "after Save /logger1/ answers $(http /logger1/) and /airvault/ $(http /airvault/)"
[ "$(cat /var/run/apache2/apache2.pid)" = "$apache_pid" ] &&
    ! tail -n +"$((apache_log_lines + 1))" /var/log/apache2/error.log | grep -q "restart" ||
    fail "Apache was restarted to publish"
while read -r included; do
    [ "$(stat -L -c %U "$included")" = root ] || fail "Apache reads $included, which root does not own"
    ! as_operator test -w "$included" || fail "the operator can rewrite $included, which Apache reads"
done < <(apache2ctl -t -D DUMP_INCLUDES 2>/dev/null | grep -o '/[^ ]*')
# Logger 1's START button; it answers once start-up has ended.
for _ in $(seq 1 10); do
    xdotool mousemove $((X + 213)) $((Y + 66)); sleep 0.2; xdotool click 1
    for _ in $(seq 1 30); do grep -qF "Encoder [1] started." "$log" && break 2; sleep 0.1; done
done
wait_for 1 "Encoder [1] started."
sleep 6
kill -TERM "$program"
code=0; wait "$program" || code=$?
[ "$code" = 0 ] || fail "the program ended with $code on SIGTERM"
grep -qF "Encoder [1] stopped." "$log" || fail "the recording was not stopped"

recording=$(find "$T/rec1" -name '*.mp3' | head -n 1)
[ -n "$recording" ] || fail "no MP3 file in the record folder"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording")
awk -v s="$seconds" 'BEGIN { exit !(s >= 5 && s < 12) }' || fail "$recording holds $seconds s"
echo "$recording: $seconds s"
rows=$(sql "SELECT COUNT(*) FROM station_logs WHERE station_id = 1 AND filename LIKE '%$(basename "$recording")'")
[ "$rows" = 1 ] || fail "$rows rows name $(basename "$recording")"

step "the ledger names the file, and the installed clip CGI cuts from it"
ledger=$(find "$T/rec1" -name 'ledger-*.jsonl' | head -n 1)
[ -n "$ledger" ] || fail "no ledger beside the recording"
grep -qF '"event":"close"' "$ledger" && grep -qF '"ended":"shutdown"' "$ledger" ||
    fail "the ledger has no close line for the shutdown: $(cat "$ledger")"
first=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["first_sample"][:19])' "$ledger")
from=$(date -d "$first 1 second" +%Y-%m-%dT%H:%M:%S)
to=$(date -d "$first 3 seconds" +%Y-%m-%dT%H:%M:%S)
[ -x /usr/lib/airvault/web/clip.cgi ] && [ -f /usr/lib/airvault/web/index.html ] || fail "no web player in /usr/lib/airvault/web"
# Through the system's Apache, with config.ini its owner's alone: the CGI reads the site file.
chmod 600 "$config"
code=$(curl -s -D "$T/clip.head" -o "$T/clip.out" -w '%{http_code}' \
    "http://127.0.0.1/airvault/clip.cgi?logger=1&from=$from&to=$to")
[ "$code" = 200 ] && grep -qai "Content-Type: audio/" "$T/clip.head" ||
    fail "clip.cgi answered $code: $(head -c 300 "$T/clip.out") $(tail -n 5 /var/log/apache2/error.log)"

step "installing the same package again keeps the user's settings"
sed -i 's/^Bitrate=128$/Bitrate=192/' "$config"   # logger 1's bit rate, as its settings dialog writes it
before=$(sha256sum <"$config")
apt_install --reinstall "./$(basename "$deb")"
grep -qx "Bitrate=192" "$config" && [ "$(sha256sum <"$config")" = "$before" ] ||
    fail "config.ini changed when the package was installed again"

step "removing"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq airvault >"$T/apt.log" 2>&1 || { cat "$T/apt.log"; fail "apt-get purge"; }
! grep -rqs airvault /etc/apache2 && [ ! -e /var/lib/airvault ] ||
    fail "purge left Airvault in Apache's configuration: $(grep -rls airvault /etc/apache2) $(ls -d /var/lib/airvault 2>/dev/null)"
apache2ctl stop >/dev/null 2>&1 || true
apache_started=
apache2ctl configtest >"$T/apache.log" 2>&1 && apache2ctl start >>"$T/apache.log" 2>&1 ||
    { cat "$T/apache.log"; fail "Apache does not start after the purge"; }
apache_started=1
left=()
while read -r path; do
    [ -d "$path" ] && [ ! -L "$path" ] && continue
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$T/files"
for folder in /usr/lib/airvault /usr/share/airvault /usr/share/doc/airvault /var/lib/airvault; do
    [ -e "$folder" ] && left+=("$folder")
done
[ ${#left[@]} = 0 ] || fail "left behind: ${left[*]}"
[ -f "$config" ] || fail "the user's configuration went with the package"
echo "package test passed"
