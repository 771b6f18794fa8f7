#!/usr/bin/env bash
# Sets everything up (Debian packages, configure, build) and starts a program:
#   bash .ci/setup-and-run.sh            # the diagnostics program Medrix
#   bash .ci/setup-and-run.sh Tavset     # the configuration program
#   bash .ci/setup-and-run.sh simulator  # the printer simulator on TCP 127.0.0.1:9100
# Run it as the user who will use the programs: only missing packages need root (asked through
# sudo). Run through sudo, it installs the packages as root, then builds and starts the program as
# the user who called sudo. The programs keep their settings next to themselves in build/apps, so
# the build belongs to the user who runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-Medrix}"
case "$what" in
  Medrix|Tavset|simulator) ;;
  *) echo "usage: $0 [Medrix|Tavset|simulator]" >&2; exit 2 ;;
esac
bash .ci/packages.sh

if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  if runuser -u "$SUDO_USER" -- test -w . ; then
    # A build made as root before is given to the user.
    if [ -e build ]; then chown -R "$SUDO_USER": build; fi
    # The user's own runtime folder (sudo does not pass it on): the programs keep their
    # single-instance locks there, as when the user starts them.
    runtime="/run/user/$(id -u "$SUDO_USER")"
    if [ -d "$runtime" ] && [ "$(stat -c %U "$runtime")" = "$SUDO_USER" ]; then
      export XDG_RUNTIME_DIR="$runtime"
    else
      unset XDG_RUNTIME_DIR
    fi
    echo "Building and starting as $SUDO_USER." >&2
    exec runuser -u "$SUDO_USER" -- bash .ci/setup-and-run.sh "$what"
  fi
  echo "note: $SUDO_USER may not write to $(pwd), so the build is made as root and only root's" \
       "programs can save their settings." >&2
fi

# A build that belongs to someone else (made as root, say) cannot be rebuilt, nor the settings saved.
if [ -e build ]; then
  foreign="$(find build -maxdepth 2 ! -user "$(id -u)" -print -quit)"
  if [ -n "$foreign" ]; then
    echo "The build folder belongs to another user ($foreign is $(stat -c %U "$foreign")'s)." >&2
    echo "Give it to yourself: sudo chown -R $(id -un): build   (or run: sudo bash .ci/setup-and-run.sh $what)" >&2
    exit 1
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRALVO_BUILD_TESTS=OFF >/dev/null
cmake --build build
case "$what" in
  simulator) exec ./build/tools/ralvo-printer-sim --tcp 9100 ;;
  *)
    if [ -x "./build/apps/$what" ]; then exec "./build/apps/$what"; fi
    echo "The program $what was not built." >&2
    exit 1 ;;
esac
