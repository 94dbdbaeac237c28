#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the fuzzers need.
# Safe to run repeatedly; does nothing when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git dpkg-dev fakeroot
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev libzint-dev zint libqrencode-dev qrencode libzxing-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev openssl
  qt6-base-dev libxtst-dev libx11-dev
  sway libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev dbus-daemon
  xvfb xdotool x11-utils trayer imagemagick fonts-wqy-zenhei desktop-file-utils groff-base
  clang-14 libclang-rt-14-dev lld
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
