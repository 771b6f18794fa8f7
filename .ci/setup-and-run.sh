#!/usr/bin/env bash
# Sets everything up (Debian packages, configure, build) and starts a program:
#   bash .ci/setup-and-run.sh            # the diagnostics program Medrix
#   bash .ci/setup-and-run.sh Tavset     # the configuration program
#   bash .ci/setup-and-run.sh simulator  # the printer simulator on TCP 127.0.0.1:9100
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-Medrix}"
bash .ci/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRALVO_BUILD_TESTS=OFF >/dev/null
cmake --build build
case "$what" in
  simulator) exec ./build/tools/ralvo-printer-sim --tcp 9100 ;;
  Medrix|Tavset)
    if [ -x "./build/apps/$what" ]; then exec "./build/apps/$what"; fi
    echo "The program $what was not built." >&2
    exit 1 ;;
  *) echo "usage: $0 [Medrix|Tavset|simulator]" >&2; exit 2 ;;
esac
