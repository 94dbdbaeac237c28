#!/usr/bin/env bash
# Configures and builds one flavour: release (default), asan (AddressSanitizer +
# UndefinedBehaviorSanitizer) or tsan. Usage: scripts/build.sh [flavour] [cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  # The sanitizer flavours build with -O1 and line tables only: reports keep
  # their file and line, and the build takes a third less time.
  asan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
               "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DVELLUM_SANITIZE=ON -DVELLUM_BUILD_BENCH=OFF) ;;
  tsan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
               "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DVELLUM_TSAN=ON -DVELLUM_BUILD_BENCH=OFF) ;;
  *) echo "unknown flavour: $flavour (release, asan, tsan)" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${extra[@]}" "$@" >/dev/null
cmake --build "build/$flavour" -j "$(nproc)"
