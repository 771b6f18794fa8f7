#!/usr/bin/env bash
# Builds the update transfer, delivery and search tests with ThreadSanitizer in a build folder of
# their own and runs them. Qt's libraries are not built for ThreadSanitizer and report races wholly
# inside themselves; such reports are counted and left aside. A report with any frame of our own
# (the test program holds all of our code) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
tests=(test_update_transfer test_update_text test_update_delivery test_update_identify)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRALVO_TSAN=ON -DRALVO_WERROR=ON \
      -DRALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${tests[@]}"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
for t in "${tests[@]}"; do
  TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=0 exitcode=0 second_deadlock_stack=1 log_path=$logs/$t" \
    "$build/tests/$t" || status=1
done
ours=0
ignored=0
for f in "$logs"/*; do
  [ -e "$f" ] || continue
  name=$(basename "$f" | sed 's/\.[0-9]*$//')
  # For a data race only the two access stacks count (not where the memory or the threads came
  # from); for any other report every stack counts.
  read -r o i < <(awk -v bin="($name+0x" '
    /WARNING: ThreadSanitizer:/ { inrep = 1; mine = 0; race = ($0 ~ /data race/); access = 0; next }
    inrep && /^SUMMARY: ThreadSanitizer/ { if (mine) o++; else i++; inrep = 0; next }
    inrep {
      if ($0 ~ /^  (Read|Write|Previous|Atomic)/) access = 1
      else if ($0 ~ /^  [A-Z]/) access = 0
      if ($0 ~ /#[0-9]+ / && index($0, bin) > 0 && (!race || access)) mine = 1
    }
    END { print o + 0, i + 0 }' "$f")
  ours=$((ours + o))
  ignored=$((ignored + i))
  if [ "$o" -gt 0 ]; then
    echo "ThreadSanitizer reports with frames of our own in $f:" >&2
    cat "$f" >&2
  fi
done
echo "ThreadSanitizer: $ours report(s) in our code, $ignored report(s) wholly inside Qt or system libraries left aside"
[ "$ours" -eq 0 ] || status=1
exit $status
