#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need (Debian 12).
# Only what is missing is installed: as root directly, as another user through sudo.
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
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Install them as root first (su -c 'bash .ci/packages.sh'), then run this again as yourself." >&2
      exit 1
    fi
    echo "Installing the missing packages with sudo: ${missing[*]}" >&2
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
