#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the application need.
# Idempotent: packages already installed are skipped, and `apt-get update` runs only
# when something has to be installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang ccache pkg-config
  libgmp-dev libmpfr-dev libpcre2-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev
  libsdl2-dev libimgui-dev libstb-dev librsvg2-dev libcairo2-dev libfontconfig-dev libpango1.0-dev
  fonts-dejavu-core fonts-dejavu-extra xvfb
  xdotool x11-apps netpbm xclip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
