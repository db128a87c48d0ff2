#!/usr/bin/env bash
# Installs every Debian package Quorvane needs to build, run and test.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-declarative-dev qml6-module-qtquick
  qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtqml-workerscript qml6-module-qtqml
  # Qt HTTP Server's CMake package looks for Qt WebSockets, which its Debian package doesn't pull in.
  qt6-httpserver-dev qt6-websockets-dev
  qcoro-qt6-dev
  libsecret-1-dev libglib2.0-dev
  libicu-dev libssl-dev libsimdjson-dev zlib1g-dev libxcb1-dev
  qt6-qpa-plugins qt6-wayland
  xvfb dbus gnome-keyring libsecret-tools sway
  desktop-file-utils trayer xdg-utils curl at-spi2-core x11-utils
  clang libclang-rt-14-dev llvm clang-format
)
# The sign-in tests run a standard authorization server from the npm registry on Node.js. A
# Node.js from elsewhere that brings its own npm does as well: such a package provides "npm" and
# conflicts with Debian's.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
# Only the package check (scripts/package.sh) asks for these: lintian judges the package, file
# tells a stripped binary.
if [ "${1:-}" = --packaging ]; then
  packages+=(lintian file)
fi
# Only the footprint benchmark (scripts/bench-footprint.sh) asks for these: it clicks the tray
# icon through XTest and sees the panel's first frame through DAMAGE.
if [ "${1:-}" = --benchmarks ]; then
  packages+=(libxcb-xtest0-dev libxcb-damage0-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
