#!/usr/bin/env bash
# The main demonstration: installs what the build needs, builds the release
# flavour and reads every sample frame in samples/ with vellum-decode, the
# decoder modules the scan box's pipeline runs. Prints what each sample
# delivered and exits 0 when every sample gave its expected text, 1 otherwise.
# It types nothing anywhere.
# VELLUM_DECODE=PATH skips the install and build steps and runs that
# vellum-decode instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${VELLUM_DECODE:-}" ]; then
  decoder=$VELLUM_DECODE
else
  bash scripts/install-deps.sh
  echo "Building the release flavour (log: build/demo-build.log) ..."
  mkdir -p build
  if ! bash scripts/build.sh release >build/demo-build.log 2>&1; then
    tail -n 40 build/demo-build.log >&2
    echo "demo: the build failed" >&2
    exit 1
  fi
  decoder=build/release/tools/vellum_decode/vellum-decode
fi
[ -x "$decoder" ] || { echo "demo: $decoder was not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# equals_expected GOT EXPECTED: the decoded bytes match the expected UTF-8
# text as they are, without the AIM identifier of a Code 128 text, or read as
# GB 18030 / Shift JIS (Han Xin and QR Kanji texts are not UTF-8).
equals_expected() {
  local got=$1 want=$2
  cmp -s "$got" "$want" && return 0
  case "$(head -c 3 "$got" | LC_ALL=C tr -d '\000')" in
    "]C0"|"]C1"|"]C2") tail -c +4 "$got" >"$work/stripped"; cmp -s "$work/stripped" "$want" && return 0 ;;
  esac
  local cs
  for cs in GB18030 CP932; do
    iconv -f "$cs" -t UTF-8 <"$got" >"$work/conv" 2>/dev/null && cmp -s "$work/conv" "$want" && return 0
  done
  return 1
}

echo
echo "Reading the sample frames with $decoder:"
total=0
read_ok=0
shopt -s nullglob
for img in samples/*.png samples/*.jpg samples/*.bmp samples/*.pgm; do
  total=$((total + 1))
  rc=0
  "$decoder" "$img" >"$work/line" 2>"$work/err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    printf '%s\tnot read (%s)\n' "$img" "$(head -n1 "$work/err")"
    continue
  fi
  "$decoder" --raw "$img" >"$work/raw" 2>/dev/null || true
  line=$(head -n1 "$work/line")
  expected=${img%.*}.txt
  if [ ! -f "$expected" ]; then
    printf '%s\n' "$line"
    read_ok=$((read_ok + 1))
  elif equals_expected "$work/raw" "$expected"; then
    note="ok"
    if ! iconv -f UTF-8 -t UTF-8 <"$work/raw" >/dev/null 2>&1; then
      note="ok, reads as: $(cat "$expected")"
    fi
    printf '%s\t[%s]\n' "$line" "$note"
    read_ok=$((read_ok + 1))
  else
    printf '%s\t[different: expected %s]\n' "$line" "$(cat "$expected")"
  fi
done

echo
echo "$read_ok of $total samples read."
if [ "$total" -gt 0 ] && [ "$read_ok" -eq "$total" ]; then
  exit 0
fi
exit 1
