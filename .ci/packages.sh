#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need (Debian 12, as root).
# Only what is missing is installed.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config fonts-dejavu-core
  qt6-base-dev zlib1g-dev libcups2-dev
  cups cups-client fonts-unifont libfontconfig-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb libxcb1-dev libxcb-xtest0-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run as root (or install them) first." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
