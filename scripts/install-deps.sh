#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, and
# any named as arguments. Does nothing when every package is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libgl-dev
  libpulse-dev pulseaudio pulseaudio-utils libebur128-dev
  lame ffmpeg sox
  mariadb-server apache2 apache2-utils curl pkexec
  xvfb xdotool imagemagick faketime fonts-dejavu-core fonts-wine
  desktop-file-utils dbus-daemon dbus-bin rclone
  dpkg-dev file librsvg2-bin lintian appstream man-db
  chromium chromium-driver python3-selenium
  prometheus-node-exporter prometheus
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
