#!/usr/bin/env bash
# The README's C example of polling GetDecodeString, as a reader would use it:
# copied out of the README, compiled against the installed-style header and
# libvellum, run on the simulated box showing two samples; both texts must be
# printed, the Code 128 one without its "]C0".
# Usage: check-c-example.sh SOURCE_DIR LIBVELLUM_DIR CC
set -euo pipefail
src=$1 libdir=$2 cc=$3
work=$(mktemp -d /tmp/vellum-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT
awk '/^The whole of polling, in C/ {want=1} want && /^```c$/ {inside=1; next} inside && /^```$/ {exit} inside {print}' \
  "$src/README.md" >"$work/poll.c"
[ -s "$work/poll.c" ] || { echo "no C example found in README.md"; exit 1; }
"$cc" -Wall -Wextra -Werror -I"$src/device/include" "$work/poll.c" -L"$libdir" -lvellum -o "$work/poll"
set +e
VELLUM_PLATFORM=sim VELLUM_SIM_IMAGES="$src/samples/qr-code.png:$src/samples/code-128.png" \
  LD_LIBRARY_PATH="$libdir" timeout 4 stdbuf -oL "$work/poll" >"$work/out"
set -e
cat "$work/out"
grep -qxF "$(cat "$src/samples/qr-code.txt")" "$work/out" || { echo "the QR sample's text is missing"; exit 1; }
grep -qxF "$(cat "$src/samples/code-128.txt")" "$work/out" || { echo "the Code 128 sample's text is missing"; exit 1; }
echo "README C example: 2 passed, 0 failed"
