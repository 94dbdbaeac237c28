#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the release and the
# sanitizer flavour, and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
stage() { echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s since the start)"; }
for flavour in release asan; do
  stage "$flavour build"
  bash scripts/build.sh "$flavour"
  stage "$flavour tests"
  ctest --test-dir "build/$flavour" --output-on-failure -j "$(nproc)" --timeout 600 || status=1
done
stage "installation check"
bash scripts/check-install.sh || status=1
stage "fuzz targets and ThreadSanitizer"
bash scripts/ci-extra.sh || status=1
stage "end: status $status"
exit $status
