#!/usr/bin/env bash
# Bounded demonstration of the tray application on the simulated scan box:
# installs the packages, builds vellumapp, opens a private X server (Xvfb) with
# a small window of its own that takes the keyboard focus, and runs
#   vellumapp --simulate samples/*.png
# Each sample is shown once; the decoded texts are typed into that window (never
# into a window of the desktop, such as this terminal) and printed. Ends with 0
# when every sample the tray application reads (QR Code and the linear
# symbologies) was typed exactly once with its expected text, else 1. The Han
# Xin sample is expected to stay unread (the tray application leaves that
# decoder off), so vellumapp itself then ends with status 1.
# Usage: scripts/demo-app.sh [IMAGE...]   (default: samples/*.png)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
build=build/demo-app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vellumapp vellum_x11_recorder -j "$(nproc)" >/dev/null
app="$root/$build/app/vellumapp/vellumapp"
recorder="$root/$build/tests/platform/x11/vellum_x11_recorder"

if [ $# -gt 0 ]; then images=("$@"); else images=("$root"/samples/*.png); fi

work=$(mktemp -d /tmp/vellum-demo-XXXXXX)
pids=()
cleanup() {
  # The typing window first, then the X server.
  for ((i=${#pids[@]}-1; i>=0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server: the texts can only reach the demonstration's own window.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
# Its own runtime directory: a tray instance the user may be running is not disturbed.
export VELLUM_RUNTIME_DIR="$work/runtime"

"$recorder" 300 >"$work/typed" &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^READY' "$work/typed" 2>/dev/null && break; sleep 0.1; done
grep -q '^READY' "$work/typed" || { echo "demo: the typing window did not open" >&2; exit 1; }
echo "demo: X server $DISPLAY, typing window $(sed -n 's/^READY //p' "$work/typed") has the focus"

echo "demo: vellumapp --simulate ${images[*]##*/}"
set +e
timeout 300 "$app" --simulate "${images[@]}" >"$work/printed" 2>"$work/log"
app_status=$?
set -e
sleep 1
grep -v -e QStandardPaths -e '^qt\.' "$work/log" || true
echo "demo: texts printed by vellumapp:"
sed 's/^/  /' "$work/printed"
echo "demo: texts typed into the demo window (each followed by Enter):"
sed -n 's/^TEXT /  /p' "$work/typed"

status=0
unread_expected=0
for img in "${images[@]}"; do
  name=$(basename "$img")
  expected_file="${img%.*}.txt"
  case "$name" in
    han-xin*|hanxin*)
      unread_expected=$((unread_expected + 1))
      echo "demo: $name: not read, as expected (the tray application leaves the Han Xin decoder off; hosts enable it with setHXable)"
      continue ;;
  esac
  [ -f "$expected_file" ] || { echo "demo: $name: no expected text beside it"; continue; }
  expected=$(cat "$expected_file")
  count=$(grep -cxF "TEXT $expected" "$work/typed" || true)
  if [ "$count" = 1 ]; then
    echo "demo: $name: typed once, as expected: $expected"
  else
    echo "demo: $name: expected \"$expected\" typed once, got it $count time(s)"
    status=1
  fi
done
case $app_status in
  0) why="every sample gave a text" ;;
  1) if [ "$unread_expected" -gt 0 ]; then why="the Han Xin sample gave no text, as expected"; else why="a sample gave no text"; fi ;;
  *) why="it did not end normally"; status=1 ;;
esac
echo "demo: vellumapp ended with status $app_status: $why"
if [ "$status" = 0 ]; then
  echo "demo: passed: every sample the tray application reads was typed exactly once (exit status 0)"
else
  echo "demo: failed: a sample the tray application reads was not typed exactly once (exit status 1)"
fi
exit $status
