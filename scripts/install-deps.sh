#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Kelmaris.
# Safe to run repeatedly: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
  libspdlog-dev libdw-dev zlib1g-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core
  libxlsxwriter-dev unzip
  qt5-style-plugin-plastique
  qttools5-dev-tools qttranslations5-l10n
  fonts-liberation2
  poppler-utils
  xvfb xauth x11-utils imagemagick desktop-file-utils
  libxcb1-dev libxcb-xtest0-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
