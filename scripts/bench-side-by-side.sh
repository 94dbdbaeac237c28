#!/usr/bin/env bash
# Side-by-side decoding cost: our decoder modules and the comparator library
# (ZXing-cpp, libzxing-dev) on the same grey frames, interleaved frame by
# frame in one run. Builds the release flavour first.
# usage: scripts/bench-side-by-side.sh [vellum-side-by-side options]
#   e.g. --reps 9 --sets qr,empty-synthetic,empty-photographs,worst
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
bash scripts/build.sh release >/dev/null
exec build/release/bench/side_by_side/vellum-side-by-side --corpus "${VELLUM_CORPUS_DIR:-../shared/corpus}" "$@"
