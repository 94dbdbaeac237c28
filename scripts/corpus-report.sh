#!/usr/bin/env bash
# Runs vellum-decode over the barcode photographs and prints, per folder, how
# many images gave their expected text. A report, not a test: it exits 0
# whatever the figures are (2 on a usage or setup error).
#
# usage: scripts/corpus-report.sh [-v] [--decoder PATH] [--all-modules] [CORPUS_DIR]
#   CORPUS_DIR     folder of symbology folders (default: ../shared/corpus beside
#                  the repository, or $VELLUM_CORPUS_DIR)
#   --decoder PATH the vellum-decode to run (default: build/release's, built
#                  when missing)
#   --all-modules  run every decoder module on every image instead of the one
#                  the folder name names (qrcode-* QR, hanxin-* Han Xin, others linear)
#   --no-second-look  pass --no-second-look to vellum-decode (first path only)
#   -v             list every image that was not read correctly
#
# Comparison: bytes, after the normalisations the corpus needs
#   - decoded: the AIM identifiers "]C0", "]C1", "]C2" (Code 128), "]Q2".."]Q6"
#     (QR) and "]d2".."]d6" (Data Matrix) are removed; for GS1 / FNC1 texts the
#     GS bytes are also tried removed; an ECI header selects the character set
#     of the bytes that follow; Data Matrix texts with ECI designators
#     ("\nnnnnn" anywhere in the text) are tried as their bytes without the
#     designators and converted segment by segment;
#   - decoded bytes in Shift JIS (CP932), GB 18030 or ISO 8859-1 are converted to UTF-8
#     (iconv) when they do not match as they are;
#   - UPC-A: a 12-digit expected text is compared with a leading 0;
#     UPC-E: the 8-digit text is expanded to its 13-digit EAN form;
#     Codabar: the start and stop letters A-D of the expected text are dropped.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
corpus=${VELLUM_CORPUS_DIR:-$repo/../shared/corpus}
decoder=""
all_modules=0
verbose=0
decode_args=()

while [ $# -gt 0 ]; do
  case "$1" in
    -v|--verbose) verbose=1 ;;
    --all-modules) all_modules=1 ;;
    --no-second-look) decode_args+=(--no-second-look) ;;
    --decoder)
      [ $# -ge 2 ] || { echo "corpus-report: --decoder needs a path" >&2; exit 2; }
      decoder=$2; shift ;;
    --decoder=*) decoder=${1#--decoder=} ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "corpus-report: unknown option $1" >&2; exit 2 ;;
    *) corpus=$1 ;;
  esac
  shift
done

if [ ! -d "$corpus" ]; then
  echo "corpus-report: no corpus folder at $corpus" >&2
  exit 2
fi
if [ -z "$decoder" ]; then
  decoder=$repo/build/release/tools/vellum_decode/vellum-decode
  if [ ! -x "$decoder" ]; then
    echo "corpus-report: building vellum-decode (release)" >&2
    cmake -S "$repo" -B "$repo/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build/release" --target vellum-decode >/dev/null
  fi
fi
if [ ! -x "$decoder" ]; then
  echo "corpus-report: cannot run $decoder" >&2
  exit 2
fi
command -v iconv >/dev/null || { echo "corpus-report: iconv is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- normalisation helpers; all work on files so that any byte survives ---

# strip_prefix IN OUT: removes a leading AIM identifier; prints the identifier.
strip_prefix() {
  local head
  head=$(head -c 3 "$1" | LC_ALL=C tr -d '\000')
  case "$head" in
    "]C0"|"]C1"|"]C2"|"]Q3"|"]d2"|"]d3")
      tail -c +4 "$1" >"$2"; printf '%s' "$head" ;;
    "]d4"|"]d5"|"]d6")
      # ECI designators may sit anywhere; the segments are handled in matches
      tail -c +4 "$1" >"$2"; printf '%s' "$head" ;;
    "]Q5")
      # "]Q5" + application indicator "%3d "
      tail -c +8 "$1" >"$2"; printf '%s' "$head" ;;
    "]Q2"|"]Q4")
      # "]Q2\NNNNNN": ECI value; backslashes in the data are doubled
      local eci
      eci=$(head -c 10 "$1" | tail -c 6)
      tail -c +11 "$1" | LC_ALL=C sed 's/\\\\/\\/g' >"$2"
      printf '%s%s' "$head" "$eci" ;;
    "]Q6")
      local eci
      eci=$(head -c 13 "$1" | tail -c 6)
      tail -c +14 "$1" | LC_ALL=C sed 's/\\\\/\\/g' >"$2"
      printf '%s%s' "$head" "$eci" ;;
    *)
      cp "$1" "$2" ;;
  esac
}

# Character set of an ECI value (ISO/IEC 18004 assignments), or nothing.
eci_charset() {
  case "$((10#$1))" in
    1|3) echo ISO-8859-1 ;; 4) echo ISO-8859-2 ;; 5) echo ISO-8859-3 ;;
    6) echo ISO-8859-4 ;; 7) echo ISO-8859-5 ;; 8) echo ISO-8859-6 ;;
    9) echo ISO-8859-7 ;; 10) echo ISO-8859-8 ;; 11) echo ISO-8859-9 ;;
    13) echo ISO-8859-11 ;; 15) echo ISO-8859-13 ;; 17) echo ISO-8859-15 ;;
    20) echo SHIFT_JIS ;; 21) echo CP1250 ;; 22) echo CP1251 ;; 23) echo CP1252 ;;
    24) echo CP1256 ;; 25) echo UTF-16BE ;; 26) echo UTF-8 ;; 27) echo ASCII ;;
    28) echo BIG5 ;; 29) echo GB18030 ;; 30) echo EUC-KR ;;
  esac
}

# UPC-E (number system, six digits, check) to its 13-digit EAN form.
expand_upce() {
  local t=$1
  [[ $t =~ ^[01][0-9]{7}$ ]] || { printf '%s' "$t"; return; }
  local n=${t:0:1} d=${t:1:6} c=${t:7:1} upca
  case "${d:5:1}" in
    0|1|2) upca="$n${d:0:2}${d:5:1}0000${d:2:3}$c" ;;
    3) upca="$n${d:0:3}00000${d:3:2}$c" ;;
    4) upca="$n${d:0:4}00000${d:4:1}$c" ;;
    *) upca="$n${d:0:5}0000${d:5:1}$c" ;;
  esac
  printf '0%s' "$upca"
}

# dm_eci_segments IN RAW DIR: splits a Data Matrix ECI text (identifier
# removed) at its "\nnnnnn" designators, doubled backslashes undone. RAW gets
# the bytes without designators; DIR/seg.N the segments and DIR/list one line
# "N ECI" per segment (ECI 3, ISO 8859-1, before the first designator).
dm_eci_segments() {
  mkdir -p "$3"; rm -f "$3"/seg.* "$3/list"
  perl -e '
    my ($in, $raw, $dir) = @ARGV;
    open(my $f, "<:raw", $in) or exit 1; local $/; my $t = <$f>; close $f;
    my @segs = ([3, ""]); my $i = 0; my $out = "";
    while ($i < length $t) {
      my $c = substr($t, $i, 1);
      if ($c eq "\\" && substr($t, $i + 1, 1) eq "\\") { $segs[-1][1] .= "\\"; $out .= "\\"; $i += 2; next; }
      if ($c eq "\\" && substr($t, $i + 1, 6) =~ /^[0-9]{6}$/) { push @segs, [substr($t, $i + 1, 6) + 0, ""]; $i += 7; next; }
      $segs[-1][1] .= $c; $out .= $c; $i++;
    }
    open(my $r, ">:raw", $raw) or exit 1; print $r $out; close $r;
    open(my $l, ">", "$dir/list") or exit 1;
    for my $n (0 .. $#segs) {
      open(my $s, ">:raw", "$dir/seg.$n") or exit 1; print $s $segs[$n][1]; close $s;
      print $l "$n $segs[$n][0]\n";
    }' "$1" "$2" "$3"
}

# matches DECODED EXPECTED FOLDER: 0 when some normalisation of the decoded
# bytes equals the expected bytes.
matches() {
  local got=$1 want=$2 family=$3 c=$work/cand
  cmp -s "$got" "$want" && return 0
  local id
  id=$(strip_prefix "$got" "$c.0")
  local cands=("$c.0")
  case "$id" in
    "]C1"*|"]Q3"*|"]Q5"*|"]Q4"*|"]d2"|"]d5")
      LC_ALL=C tr -d '\035' <"$c.0" >"$c.1"; cands+=("$c.1") ;;
  esac
  case "$id" in
    "]d4"|"]d5"|"]d6")
      if dm_eci_segments "$c.0" "$c.raw" "$c.segs"; then
        cmp -s "$c.raw" "$want" && return 0
        local n eci cs ok=1
        : >"$c.utf8"
        while read -r n eci; do
          cs=$(eci_charset "$eci")
          if [ -z "$cs" ]; then cat "$c.segs/seg.$n" >>"$c.utf8"
          elif ! iconv -f "$cs" -t UTF-8 <"$c.segs/seg.$n" >>"$c.utf8" 2>/dev/null; then ok=0
          fi
        done <"$c.segs/list"
        [ "$ok" = 1 ] && cmp -s "$c.utf8" "$want" && return 0
      fi ;;
  esac
  case "$family" in
    upce)
      local t; t=$(LC_ALL=C tr -d '\000' <"$c.0")
      expand_upce "$t" >"$c.2"; cands+=("$c.2") ;;
  esac
  local charsets=(CP932 SHIFT_JIS GB18030 ISO-8859-1)
  case "$id" in
    "]Q2"*|"]Q4"*|"]Q6"*)
      local cs=""; [[ ${id:3:6} =~ ^[0-9]{6}$ ]] && cs=$(eci_charset "${id:3:6}")
      [ -n "$cs" ] && charsets=("$cs" "${charsets[@]}") ;;
  esac
  local f cs i=0
  for f in "${cands[@]}"; do
    cmp -s "$f" "$want" && return 0
    for cs in "${charsets[@]}"; do
      i=$((i + 1))
      if iconv -f "$cs" -t UTF-8 <"$f" >"$c.conv.$i" 2>/dev/null && cmp -s "$c.conv.$i" "$want"; then
        return 0
      fi
    done
  done
  return 1
}

# Expected bytes of an image, normalised for its folder, into $2.
expected_for() {
  local base=$1 out=$2 family=$3
  if [ -f "$base.bin" ]; then cp "$base.bin" "$out"
  elif [ -f "$base.txt" ]; then cp "$base.txt" "$out"
  else return 1
  fi
  case "$family" in
    upca)
      local t; t=$(cat "$out")
      [[ $t =~ ^[0-9]{12}$ ]] && printf '0%s' "$t" >"$out" ;;
    codabar)
      local t; t=$(cat "$out")
      [[ $t =~ ^[A-Da-d](.*)[A-Da-d]$ ]] && printf '%s' "${BASH_REMATCH[1]}" >"$out" ;;
  esac
  return 0
}

escape() { LC_ALL=C od -An -c "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' | cut -c1-120; }

printf '%-14s %6s %8s %10s %9s\n' folder images correct different "not read"
total_n=0 total_ok=0 total_diff=0 total_none=0
shopt -s nullglob
for dir in "$corpus"/*/; do
  folder=$(basename "$dir")
  family=${folder%%-*}
  case "$family" in
    qrcode) modules=qr ;;
    hanxin) modules=hanxin ;;
    datamatrix) modules=datamatrix ;;
    *) modules=linear ;;
  esac
  [ "$all_modules" = 1 ] && modules=all
  n=0 ok=0 diff=0 none=0
  for img in "$dir"*.png "$dir"*.jpg "$dir"*.jpeg "$dir"*.bmp "$dir"*.pgm "$dir"*.PNG "$dir"*.JPG; do
    base=${img%.*}
    expected_for "$base" "$work/want" "$family" || continue
    n=$((n + 1))
    rc=0
    "$decoder" ${decode_args[@]+"${decode_args[@]}"} --raw --symbology "$modules" "$img" >"$work/got" 2>"$work/err" || rc=$?
    if [ "$rc" -ne 0 ]; then
      none=$((none + 1))
      [ "$verbose" = 1 ] && printf '  not read   %s/%s%s\n' "$folder" "$(basename "$img")" \
        "$([ "$rc" -eq 2 ] && printf ' (%s)' "$(head -n1 "$work/err")")"
    elif matches "$work/got" "$work/want" "$family"; then
      ok=$((ok + 1))
    else
      diff=$((diff + 1))
      if [ "$verbose" = 1 ]; then
        printf '  different  %s/%s\n    expected: %s\n    got:      %s\n' "$folder" "$(basename "$img")" \
          "$(escape "$work/want")" "$(escape "$work/got")"
      fi
    fi
  done
  [ "$n" -eq 0 ] && continue
  printf '%-14s %6d %8d %10d %9d\n' "$folder" "$n" "$ok" "$diff" "$none"
  total_n=$((total_n + n)); total_ok=$((total_ok + ok))
  total_diff=$((total_diff + diff)); total_none=$((total_none + none))
done
printf '%-14s %6d %8d %10d %9d\n' total "$total_n" "$total_ok" "$total_diff" "$total_none"
