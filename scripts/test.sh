#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the release and the
# sanitizer flavour, and runs every test of both, then the installation check
# and scripts/ci-extra.sh (fuzz targets, ThreadSanitizer).
# The stages overlap: the sanitizer flavour builds behind the release build,
# its tests and the installation check, and the fuzz targets and the
# ThreadSanitizer programs build behind the sanitizer tests, each at the
# lowest priority (nice 19). What runs in the foreground gets the processor
# whenever it wants it; the build behind takes the time it leaves: the
# release build's single-job stretches, the time the tests spend waiting for X
# servers, compositors, loopback servers and timers. A build's output is
# printed when it is waited for.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
mkdir -p build
stage() {
  local user sys
  # User and system time of everything this script has waited for so far.
  times >build/.times
  read -r user sys < <(tail -n1 build/.times)
  echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s since the start; processor time so far: $user user, $sys system)"
}
behind_pid=""
behind_name=""
# behind NAME COMMAND...: starts COMMAND at the lowest priority in a session
# of its own (so it can be ended as a whole), output in build/NAME.log. With
# the kernel's automatic session groups a new session is scheduled as a group
# of its own, beside this one: the group gets the lowest priority too.
behind() {
  behind_name=$1
  shift
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true; exec nice -n 19 "$@"' behind "$@" \
    >"build/$behind_name.log" 2>&1 </dev/null &
  behind_pid=$!
}
# A run that ends early (a failed build) takes the build behind it along.
trap '[ -z "$behind_pid" ] || kill -- "-$behind_pid" 2>/dev/null || true' EXIT
# wait_behind: waits for the build started by behind and prints its output;
# a failed build ends the run, as a failed build in the foreground does.
wait_behind() {
  local rc=0
  wait "$behind_pid" || rc=$?
  behind_pid=""
  cat "build/$behind_name.log"
  if [ "$rc" -ne 0 ]; then
    echo "$behind_name failed (status $rc)" >&2
    exit "$rc"
  fi
}
run_tests() { # run_tests FLAVOUR
  ctest --test-dir "build/$1" --output-on-failure -j "$(nproc)" --timeout 600 || status=1
}

stage "release build (asan build behind it)"
behind asan-build bash scripts/build.sh asan
bash scripts/build.sh release

stage "release tests (asan build behind them)"
run_tests release
stage "installation check"
bash scripts/check-install.sh || status=1
stage "asan build (rest)"
wait_behind

stage "asan tests (fuzz targets and ThreadSanitizer programs building behind them)"
behind extra-build bash scripts/ci-extra.sh build
run_tests asan
stage "fuzz and ThreadSanitizer builds (rest)"
wait_behind

stage "fuzz targets and ThreadSanitizer"
bash scripts/ci-extra.sh run || status=1
stage "end: status $status"
exit $status
