#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds, printing executions and
# findings per target. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# Exit status 1 when any target found a crash, leak or time-out.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/install-deps.sh
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUM_FUZZ=ON -DVELLUM_BUILD_TESTS=OFF -DVELLUM_BUILD_BENCH=OFF -DVELLUM_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

corpus_dir=$(realpath -m ../shared/corpus)
seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_make_seeds" "$seeds" "$corpus_dir"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    name=$(basename "$exe")
    [ "$name" = fuzz_make_seeds ] && continue
    targets+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
printf '%-22s %12s %8s %9s\n' target executions seconds findings
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings" "$seeds/$t"
  case "$t" in
    *_decode) max_len=320000 ;;
    buffercb*) max_len=700000 ;;
    *) max_len=65536 ;;
  esac
  log="$build/findings/$t.log"
  start=$(date +%s)
  set +e
  "$exe" "$work" "$seeds/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
  rc=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  execs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  count=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-22s %12s %8s %9s\n' "$t" "$execs" "$elapsed" "$count"
  if [ "$rc" -ne 0 ] || [ "$count" -ne 0 ]; then
    failed=1
    echo "  see $log and $findings/" >&2
  fi
done
exit $failed
