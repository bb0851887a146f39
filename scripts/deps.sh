#!/usr/bin/env bash
# Installs what building, running and testing Ringlet needs (Debian 12).
# Idempotent: only missing packages are installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxdamage-dev
  clang libclang-rt-14-dev
  xvfb xauth openbox xdotool x11-utils x11-apps imagemagick xdg-utils
  dbus-daemon at-spi2-core
  python3 baresip-core
  chromium
)
if [ "${RINGLET_DEPS_MINIMAL:-0}" = 1 ]; then
  # Enough to build and run the program itself.
  packages=(build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev
            xvfb xauth openbox x11-apps imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
