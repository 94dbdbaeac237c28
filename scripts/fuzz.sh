#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds, printing executions and
# findings per target. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# FUZZ_JOBS (default 1) targets run side by side. The corpora grow in
# build/fuzz/corpus/<target>; crashes, leaks and time-outs land in
# build/fuzz/findings/<target>/ with the log beside them.
# Exit status 1 when any target found a crash, leak or time-out.
# FUZZ_BUILD_ONLY=1 only builds the targets and the seed maker.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
bash scripts/install-deps.sh
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUM_FUZZ=ON -DVELLUM_BUILD_TESTS=OFF -DVELLUM_BUILD_BENCH=OFF -DVELLUM_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j "$(nproc)"
[ "${FUZZ_BUILD_ONLY:-0}" = 1 ] && exit 0

corpus_dir=$(realpath -m ../shared/corpus)
seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_make_seeds" "$seeds" "$corpus_dir"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    name=$(basename "$exe")
    [ "$name" = fuzz_make_seeds ] && continue
    [ "$name" = fuzz_all ] && continue
    [ -x "$exe" ] || continue
    targets+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: writes "<target> <executions> <seconds> <findings> <status>" to
# $build/findings/<target>.result.
run_target() {
  local t=$1
  local exe="$build/fuzz/fuzz_$t" work="$build/corpus/$t" findings="$build/findings/$t"
  mkdir -p "$work" "$findings" "$seeds/$t"
  local max_len
  case "$t" in
    *_decode) max_len=320000 ;;       # a 640 x 480 grey image and its header
    buffercb*) max_len=700000 ;;      # a full YUY2 frame and beyond
    *) max_len=65536 ;;
  esac
  local log="$build/findings/$t.log" start rc=0
  local stamp="$build/findings/$t.stamp"
  touch "$stamp"
  start=$(date +%s)
  "$exe" "$work" "$seeds/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
  local elapsed=$(( $(date +%s) - start ))
  local execs
  execs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  local count
  # Only what this run found (earlier findings stay for inspection).
  count=$(find "$findings" -maxdepth 1 -type f -newer "$stamp" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "$t $execs $elapsed $count $rc" >"$build/findings/$t.result"
}

rm -f "$build"/findings/*.result
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-16s %12s %8s %9s\n' target executions seconds findings
for t in "${targets[@]}"; do
  read -r name execs elapsed count rc <"$build/findings/$t.result"
  printf '%-16s %12s %8s %9s\n' "$name" "$execs" "$elapsed" "$count"
  if [ "$rc" -ne 0 ] || [ "$count" -ne 0 ]; then
    failed=1
    echo "  see $build/findings/$t.log and $build/findings/$t/" >&2
  fi
done
exit $failed
