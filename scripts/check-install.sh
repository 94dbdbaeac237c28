#!/usr/bin/env bash
# Installation checks on the release build:
#  1. `cmake --install` into a staging folder gives exactly the expected files
#     (library links and SONAME, pkg-config file, desktop entries, icons, man
#     pages that document every option the programs accept, udev rule);
#  2. hosts built outside the tree against the staged install (pkg-config and
#     find_package) run on the simulated scan box and read the samples;
#  3. libvellum.so exports exactly the device interface;
#  4. the Debian package built with CPack declares its dependencies, installs
#     into a throw-away root (dpkg --root; dpkg-deb -x when not root), its
#     programs run from there, and it uninstalls leaving no file behind.
# Usage: scripts/check-install.sh [BUILD_DIR]   (default build/release)
# Runs in about half a minute on a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

failures=0
passes=0
pass() { passes=$((passes + 1)); echo "ok   $*"; }
fail() { failures=$((failures + 1)); echo "FAIL $*"; }
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellum-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(vellum VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "cannot read the version from CMakeLists.txt" >&2; exit 1; }

echo "== build ($build)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = build/release ]; then bash scripts/build.sh release
  else echo "$build is not a configured build folder" >&2; exit 1; fi
fi
if grep -q '^VELLUM_BUILD_APP:BOOL=OFF' "$build/CMakeCache.txt"; then
  echo "$build is configured without the application (VELLUM_BUILD_APP=OFF)" >&2; exit 1
fi
cmake --build "$build" --target vellum vellumapp vellum-decode vellum-host-example \
  vellumapp_manual vellum-decode_manual vellum-host-example_manual >/dev/null

# The samples every host must read, with their expected texts.
images=(samples/qr-code.png samples/ean-13.png)
expected_texts() { local f; for f in "${images[@]}"; do cat "${f%.png}.txt"; echo; done; }
expected_texts > "$work/expected.txt"

# Programs run with no display, so nothing is ever typed into a window, and
# with a private runtime folder of their own.
run_headless() {
  local rt; rt=$(mktemp -d "$work/rt.XXXXXX"); chmod 700 "$rt"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen VELLUM_RUNTIME_DIR="$rt" \
    timeout 60 "$@"
}
same_texts() { # same_texts OUTPUT_FILE: the texts of the samples, in order
  diff -u "$work/expected.txt" "$1"
}

# ---------------------------------------------------------------- 1. layout
echo "== staged install"
stage=$work/stage
cmake --install "$build" --prefix "$stage" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
libdir=${libdir:-lib}

expected_layout() {
  cat <<EOF
bin/vellum-decode
bin/vellum-host-example
bin/vellumapp
include/vellum/vellum.h
$libdir/cmake/vellum/vellumConfig.cmake
$libdir/cmake/vellum/vellumConfigVersion.cmake
$libdir/cmake/vellum/vellumTargets-release.cmake
$libdir/cmake/vellum/vellumTargets.cmake
$libdir/libvellum.so
$libdir/libvellum.so.1
$libdir/libvellum.so.$version
$libdir/pkgconfig/vellum.pc
lib/udev/rules.d/70-vellum-scanbox.rules
share/applications/vellumapp.desktop
share/doc/vellumapp/README
share/doc/vellumapp/examples/host_example.c
share/man/man1/vellum-decode.1.gz
share/man/man1/vellum-host-example.1.gz
share/man/man1/vellumapp.1.gz
share/vellumapp/autostart/vellumapp.desktop
EOF
  for size in 16 22 24 32 48 64 128 256; do
    echo "share/icons/hicolor/${size}x${size}/apps/vellumapp.png"
  done
}
expected_layout | LC_ALL=C sort > "$work/layout.expected"
(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) > "$work/layout.staged"
check "installed files are exactly the expected ones" diff -u "$work/layout.expected" "$work/layout.staged"

for exe in vellumapp vellum-decode vellum-host-example; do
  check "bin/$exe is executable" test -x "$stage/bin/$exe"
done
check "libvellum.so -> libvellum.so.1" test "$(readlink "$stage/$libdir/libvellum.so")" = libvellum.so.1
check "libvellum.so.1 -> libvellum.so.$version" \
  test "$(readlink "$stage/$libdir/libvellum.so.1")" = "libvellum.so.$version"
soname=$(readelf -d "$stage/$libdir/libvellum.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
check "SONAME is libvellum.so.1" test "$soname" = libvellum.so.1
check "the header is self-contained C" \
  cc -std=c11 -Wall -Wextra -Werror -fsyntax-only -x c -include "$stage/include/vellum/vellum.h" /dev/null
# shellcheck disable=SC2016
check "the host example finds the library beside it (\$ORIGIN run path)" \
  grep -Eq '(RPATH|RUNPATH).*\$ORIGIN/\.\./' <(readelf -d "$stage/bin/vellum-host-example")

export PKG_CONFIG_PATH=$stage/$libdir/pkgconfig
check "vellum.pc names the staged prefix" test "$(pkg-config --variable=prefix vellum)" = "$stage"
check "vellum.pc version is $version" test "$(pkg-config --modversion vellum)" = "$version"
check "vellum.pc include folder holds vellum/vellum.h" \
  test -f "$(pkg-config --variable=includedir vellum)/vellum/vellum.h"

desktop_ok() { # desktop_ok FILE: a valid entry that starts an installed program with an installed icon
  local f=$1 exec icon
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$f" || return 1; fi
  [ "$(head -n1 "$f")" = "[Desktop Entry]" ] || return 1
  grep -qx 'Type=Application' "$f" && grep -q '^Name=' "$f" || return 1
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$f")
  icon=$(sed -n 's/^Icon=//p' "$f")
  [ -x "$stage/bin/$exec" ] && [ -f "$stage/share/icons/hicolor/48x48/apps/$icon.png" ]
}
check "menu entry" desktop_ok "$stage/share/applications/vellumapp.desktop"
check "autostart entry" desktop_ok "$stage/share/vellumapp/autostart/vellumapp.desktop"
check "autostart is not enabled system-wide" test ! -e "$stage/etc/xdg/autostart"

icon_sizes_ok() { # each PNG is as large as the folder it is in says
  local png size w h
  for png in "$stage"/share/icons/hicolor/*/apps/vellumapp.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
    w=$((16#$(od -An -j16 -N4 -tx1 "$png" | tr -d ' \n')))
    h=$((16#$(od -An -j20 -N4 -tx1 "$png" | tr -d ' \n')))
    [ "${w}x${h}" = "$size" ] || { echo "$png is ${w}x${h}"; return 1; }
  done
}
check "icons are PNGs of their folder's size" icon_sizes_ok

check "udev rule matches USB 0bc9:cb02 video devices for the seat's user" \
  grep -Eq '^SUBSYSTEM=="video4linux",.*ATTRS\{idVendor\}=="0bc9",.*ATTRS\{idProduct\}=="cb02",.*TAG\+="uaccess"' \
  "$stage/lib/udev/rules.d/70-vellum-scanbox.rules"
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
  check "udevadm verify accepts the rule" udevadm verify "$stage/lib/udev/rules.d/70-vellum-scanbox.rules"
fi

man_ok() { # man_ok PAGE.gz PROGRAM: formats without warnings, documents every option of --help
  local program=$2 page="$work/$2.1" warnings opt missing=0 seen=0
  gzip -dc "$1" > "$page" || return 1
  if command -v groff >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || return 1
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  fi
  grep -q '^\.SH EXIT STATUS' "$page" && grep -q '^\.SH ENVIRONMENT' "$page" || return 1
  for opt in $(run_headless "$stage/bin/$program" --help 2>&1 | grep -oE '(^|[[ ,(|])--?[a-z][a-z0-9-]*' | \
               grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u); do
    # roff writes each '-' of an option as '\-'.
    seen=$((seen + 1))
    grep -qF -- "$(printf '%s' "$opt" | sed 's/-/\\-/g')" "$page" || { echo "$page lacks $opt"; missing=1; }
  done
  [ "$seen" -gt 0 ] || { echo "$program --help named no option"; return 1; }
  return $missing
}
check "vellum-decode(1) documents its options" man_ok "$stage/share/man/man1/vellum-decode.1.gz" vellum-decode
check "vellumapp(1) documents its options" man_ok "$stage/share/man/man1/vellumapp.1.gz" vellumapp
check "vellum-host-example(1) documents its options" \
  man_ok "$stage/share/man/man1/vellum-host-example.1.gz" vellum-host-example
config_settings_documented() { # every setting of online/README.md is in vellumapp(1)
  local name missing=0
  for name in $(grep -oE '`(VELLUM_[A-Z_]+|--config-[a-z-]+)' online/README.md | tr -d '`' | sort -u); do
    grep -qF -- "$(printf '%s' "$name" | sed 's/-/\\-/g')" "$work/vellumapp.1" || {
      echo "vellumapp.1 lacks $name"; missing=1; }
  done
  grep -qF VELLUM_HELP_URL "$work/vellumapp.1" || missing=1
  return $missing
}
check "vellumapp(1) documents the configuration server and help page settings" config_settings_documented

# ------------------------------------------------- 2. hosts built out of tree
echo "== hosts built against the staged install"
cflags=$(pkg-config --cflags vellum)
libs=$(pkg-config --libs vellum)
run_path=$(pkg-config --variable=libdir vellum)
# The example host loads libvellum.so.1 with dlopen, through its run path.
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror $cflags tools/host_example/host_example.c -o "$work/host-example" \
  $libs -ldl -Wl,-rpath,"$run_path"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror $cflags packaging/check/linked_host.c -o "$work/linked-host-pc" \
  -Wl,--no-as-needed $libs -Wl,-rpath,"$run_path"
check "pkg-config host needs libvellum.so.1" grep -q 'NEEDED.*\[libvellum\.so\.1\]' <(readelf -d "$work/linked-host-pc")
cmake -S packaging/check -B "$work/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$work/find-package" >/dev/null
check "find_package host links the staged library" \
  grep -q "$stage/$libdir/libvellum.so" <(ldd "$work/find-package/linked-host")

run_headless "$work/host-example" --simulate "${images[@]}" > "$work/host-example.out" || true
check "host example (dlopen, pkg-config) reads the samples on the simulated box" same_texts "$work/host-example.out"
run_headless "$work/linked-host-pc" "${images[@]}" > "$work/linked-pc.out" || true
check "linked host (pkg-config) reads the samples" same_texts "$work/linked-pc.out"
run_headless "$work/find-package/linked-host" "${images[@]}" > "$work/linked-cmake.out" || true
check "linked host (find_package) reads the samples" same_texts "$work/linked-cmake.out"
VELLUM_PLATFORM=sim VELLUM_SIM_IMAGES=$(IFS=:; echo "${images[*]}") \
  run_headless "$stage/bin/vellum-host-example" > "$work/staged-example.out" || true
check "installed host example reads the samples (VELLUM_PLATFORM=sim)" same_texts "$work/staged-example.out"

# ------------------------------------------------------------ 3. exports
echo "== exported symbols"
cat > "$work/exports.expected" <<'EOF'
GetAppHandle
GetDecodeString
GetDevice
ReleaseDevice
ReleaseLostDevice
SetBeepTime
SetBrightness
SetContrast
SetExposure
SetGamma
SetHue
SetSaturation
SetSharpness
SetWhiteBalance
SoundLong
StartDevice
VellumSimulateScanBox
VellumSimulationFinished
setBarcodeable
setColor
setDMable
setHXable
setMirror
setPDF417able
setQRable
EOF
nm -D --defined-only "$stage/$libdir/libvellum.so.1" | awk '{print $NF}' | LC_ALL=C sort > "$work/exports.actual"
check "libvellum.so.1 exports exactly the device interface" \
  diff -u <(LC_ALL=C sort "$work/exports.expected") "$work/exports.actual"
declared_exported() { # every function the header declares is exported
  local name missing=0
  for name in $(grep -oE '^[A-Za-z_0-9 ]*[ *]+[A-Za-z][A-Za-z0-9_]*\(' "$stage/include/vellum/vellum.h" | \
                grep -oE '[A-Za-z][A-Za-z0-9_]*\($' | tr -d '('); do
    grep -qx "$name" "$work/exports.actual" || { echo "$name is declared but not exported"; missing=1; }
  done
  [ "$(grep -cE '^[A-Za-z_0-9 ]*[ *]+[A-Za-z][A-Za-z0-9_]*\(' "$stage/include/vellum/vellum.h")" -eq "$(wc -l < "$work/exports.actual")" ] || missing=1
  return $missing
}
check "the header declares exactly the exported functions" declared_exported

# ------------------------------------------------------- 4. Debian package
echo "== Debian package"
debdir=$work/deb
(cd "$build" && cpack -G DEB -B "$debdir" >/dev/null)
rm -rf "$debdir/_CPack_Packages"
deb=$(ls "$debdir"/vellumapp_"$version"_*.deb)
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for dep in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libx11-6 libxtst6 libcurl4; do
  check "package depends on $dep" grep -qxF "$dep" <<<"$depends"
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort > "$work/layout.deb"
check "package holds the installed layout under /usr" diff -u "$work/layout.expected" "$work/layout.deb"
dpkg-deb -e "$deb" "$work/control"
check "package declares libvellum.so.1 (shlibs)" grep -qx "libvellum 1 vellumapp (>= $version)" "$work/control/shlibs"
check "package refreshes the linker cache (ldconfig trigger)" grep -qx 'activate-noawait ldconfig' "$work/control/triggers"
for script in postinst postrm; do
  check "$script is an executable, valid shell script" \
    bash -c "[ -x \"\$1\" ] && sh -n \"\$1\"" _ "$work/control/$script"
done
pkgconfig_deb=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/pkgconfig/vellum.pc)
check "packaged vellum.pc names /usr" grep -qx 'prefix=/usr' <<<"$pkgconfig_deb"

root=$work/root
mkdir -p "$root"
if [ "$(id -u)" -eq 0 ]; then
  how="dpkg --root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The root holds no system, so the maintainer scripts run outside it (they
  # see DPKG_ROOT and leave the running system alone) and the declared
  # dependencies are the host's.
  dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; return 1; }; }
  check "dpkg installs the package" dpkg_root -i "$deb"
  check "dpkg lists the package as installed" \
    test "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' vellumapp)" = "install ok installed"
else
  how="dpkg-deb -x (not root)"
  dpkg-deb -x "$deb" "$root"
fi
echo "   package installed with $how"
run_headless "$root/usr/bin/vellum-decode" "${images[@]}" | cut -f3 > "$work/deb-decode.out" || true
check "vellum-decode from the package reads the samples" same_texts "$work/deb-decode.out"
run_headless "$root/usr/bin/vellum-host-example" --simulate "${images[@]}" > "$work/deb-example.out" || true
check "host example from the package reads the samples" same_texts "$work/deb-example.out"
check "host example from the package loads the packaged library" \
  grep -q "$root/usr/bin/../lib/libvellum.so.1" \
  <(LD_DEBUG=libs run_headless "$root/usr/bin/vellum-host-example" --simulate "${images[0]}" 2>&1 >/dev/null)
app_simulation_ok() { # vellumapp --simulate prints the texts and exits 0
  local status=0
  run_headless "$root/usr/bin/vellumapp" --simulate "${images[@]}" > "$work/deb-app.out" 2>"$work/deb-app.err" ||
    status=$?
  if [ "$status" -eq 0 ] && same_texts "$work/deb-app.out"; then return 0; fi
  echo "exit status $status"; cat "$work/deb-app.err"; return 1
}
check "vellumapp --simulate from the package reads the samples and exits 0" app_simulation_ok
if [ "$(id -u)" -eq 0 ]; then
  check "dpkg purges the package" dpkg_root --purge vellumapp
  check "nothing of the package is left in the root" \
    test -z "$(find "$root" -path "$root/var/lib/dpkg" -prune -o \( -type f -o -type l \) -print)"
  check "dpkg no longer knows the package" \
    bash -c "! dpkg-query --admindir='$root/var/lib/dpkg' -W -f='\${Status}' vellumapp 2>/dev/null | grep -q installed"
fi

echo "check-install: $passes checks passed, $failures failed"
[ "$failures" -eq 0 ]
