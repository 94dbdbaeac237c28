#!/usr/bin/env bash
# Screenshots of the tray application under a private Xvfb with a tray host
# (trayer): the tray menu, the About dialog and the settings panel; then,
# without the tray host, the no-tray window.
# Usage: tests/app/screenshots/take-screenshots.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(realpath "${1:?build directory}")
out=$(mkdir -p "${2:?output directory}" && realpath "$2")
root=$(cd "$(dirname "$0")/../../.." && pwd)
app="$build/app/vellumapp/vellumapp"
work=$(mktemp -d /tmp/vellum-shots-XXXXXX)
pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY
export VELLUM_RUNTIME_DIR="$work/rt"
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false --tint 0xdddddd &
pids+=($!)
sleep 1

shot() {  # name, vellumapp arguments...
  local name=$1
  shift
  "$app" --simulate "$root/samples/qr-code.png" --hold 60000 "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 5
  import -window root "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
}
shot tray-menu --show-menu
shot about --about
shot settings --settings
# Without a tray host the program shows its own window.
kill "${pids[1]}" 2>/dev/null || true
wait "${pids[1]}" 2>/dev/null || true
sleep 0.5
shot no-tray-window
