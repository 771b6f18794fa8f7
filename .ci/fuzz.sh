#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
#   bash .ci/fuzz.sh 600     # ten minutes each, by hand
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
out=build-fuzz
mkdir -p "$out"
flags=(-g -O1 -std=c++17 -fsanitize=fuzzer,address,undefined -I.)
run() {
  local name="$1"; shift
  clang++ "${flags[@]}" "tests/fuzz/$name.cpp" "$@" -o "$out/$name" $FUZZ_LIBS
  mkdir -p "$out/corpus-$name"
  "$out/$name" -max_total_time="$seconds" -print_final_stats=0 "$out/corpus-$name" >"$out/$name.log" 2>&1 \
    || { tail -50 "$out/$name.log"; exit 1; }
  echo "fuzz $name: $(grep -c . "$out/$name.log") log lines, no crash in ${seconds}s"
}
FUZZ_LIBS=""
run fuzz_search_answer link/SearchAnswer.cpp
for extra in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$extra" .cpp)
  [ "$name" = fuzz_search_answer ] && continue
  # Each further target names its sources on a line "// sources: a.cpp b.cpp", its libraries
  # on a line "// libs: -lz" and any pkg-config packages on a line "// pkg: Qt6Core".
  srcs=$(sed -n 's|^// sources: ||p' "$extra")
  FUZZ_LIBS=$(sed -n 's|^// libs: ||p' "$extra")
  pkgs=$(sed -n 's|^// pkg: ||p' "$extra")
  # shellcheck disable=SC2086
  [ -z "$pkgs" ] || FUZZ_LIBS="$FUZZ_LIBS -fPIC $(pkg-config --cflags --libs $pkgs)"
  # shellcheck disable=SC2086
  run "$name" $srcs
done
