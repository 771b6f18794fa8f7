#!/usr/bin/env bash
# Sets everything up (Debian packages, configure, build with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs the whole test suite, then the update
# transfer tests under ThreadSanitizer, then the fuzz targets for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/packages.sh
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRALVO_SANITIZE=ON -DRALVO_WERROR=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
# The update transfer tests once more, built with ThreadSanitizer in a small build of their own.
bash .ci/tsan-update.sh build-tsan
bash .ci/fuzz.sh 10
