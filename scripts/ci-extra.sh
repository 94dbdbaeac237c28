#!/usr/bin/env bash
# The CI checks beyond the release and sanitizer suites:
#  1. every libFuzzer target for a short fixed time (FUZZ_SECONDS, default 20;
#     two side by side), failing on any crash, leak or time-out;
#  2. the device-service, frame-pipeline and platform tests under
#     ThreadSanitizer (only those targets are built in "$tsan_build").
# Usage: scripts/ci-extra.sh [all|build|run]
#   all (default): builds and runs both; build: only builds the fuzz targets
#   and the ThreadSanitizer programs; run: builds what is missing and runs.
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
case "$mode" in
  all | build | run) ;;
  *) echo "usage: scripts/ci-extra.sh [all|build|run]" >&2; exit 2 ;;
esac
status=0
tsan_build=${TSAN_BUILD:-build/tsan}
tsan_targets=(device_service_tests device_pipeline_tests platform_core_tests platform_capture_tests
              platform_linux_tests)

build_tsan() {
  cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUM_TSAN=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DVELLUM_BUILD_BENCH=OFF -DVELLUM_BUILD_APP=OFF >/dev/null &&
    cmake --build "$tsan_build" --target "${tsan_targets[@]}" -j "$(nproc)"
}

if [ "$mode" = build ]; then
  echo "== fuzz targets: build"
  FUZZ_BUILD_ONLY=1 bash scripts/fuzz.sh || exit 1
  echo "== ThreadSanitizer programs: build"
  build_tsan || exit 1
  exit 0
fi

echo "== fuzz targets (${FUZZ_SECONDS:-20} s each)"
FUZZ_JOBS=${FUZZ_JOBS:-2} bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || status=1

echo "== ThreadSanitizer: device and platform tests"
if build_tsan; then
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  # Only the tests of the targets built here (ctest knows them by executable).
  for t in "${tsan_targets[@]}"; do
    exe=$(find "$tsan_build"/tests -type f -name "$t" -perm -u+x | head -n1)
    if [ -z "$exe" ]; then
      echo "missing $t" >&2
      status=1
      continue
    fi
    echo "-- $t"
    "$exe" --gtest_brief=1 || status=1
  done
else
  status=1
fi
exit $status
