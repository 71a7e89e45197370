#!/usr/bin/env bash
# Installs this build tree into a scratch prefix and runs the installed
# program headless; builds the Debian package and reads its control fields.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/cardioid share/man/man1/cardioid.1 share/applications/cardioid.desktop \
  share/doc/cardioid/README.md; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/cardioid" ] || fail "bin/cardioid is not executable"
grep -qx 'Exec=cardioid' "$prefix/share/applications/cardioid.desktop" || fail "desktop Exec"
grep -qx 'Icon=cardioid' "$prefix/share/applications/cardioid.desktop" || fail "desktop Icon"
warnings=$(groff -man -ww -z "$prefix/share/man/man1/cardioid.1" 2>&1)
[ -z "$warnings" ] || fail "manual page: $warnings"
grep -q '@CARDIOID' "$prefix/share/man/man1/cardioid.1" && fail "manual page: a placeholder left"
# The icon: a PNG (its signature, then the IHDR chunk) of 256 x 256 pixels.
icon=share/icons/hicolor/256x256/apps/cardioid.png
[ -f "$prefix/$icon" ] || fail "not installed: $icon"
[ "$(od -An -tx1 -N24 "$prefix/$icon" | tr -d ' \n')" = \
  89504e470d0a1a0a0000000d494844520000010000000100 ] || fail "the icon is not a 256 x 256 PNG"

# The installed binary, from a directory of its own, as an ordinary user runs it.
mkdir "$scratch/work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$scratch"
  chmod 777 "$scratch/work"
fi
(cd "$scratch/work" && "${as_user[@]}" "$prefix/bin/cardioid" --headless \
  --keys 'wreg{Enter}-0.5,0,2.5{Enter}{screen s.json}gq') || fail "headless session: status $?"
grep -q '"Work file : reg' "$scratch/work/s.json" || fail "no menu in s.json"
[ "$(stat -c %s "$scratch/work/reg.pic")" -gt 1000 ] || fail "no picture generated"

# The package holds the same files under /usr and depends on run-time
# libraries only.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(echo "$scratch"/package/cardioid_*.deb)
[ -f "$deb" ] || fail "no package"
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/cardioid usr/share/man/man1/cardioid.1 usr/share/applications/cardioid.desktop \
  usr/share/doc/cardioid/README.md "usr/$icon"; do
  grep -q " \./$file\$" <<<"$contents" || fail "not in the package: $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2-2.0-0 libchafa0 libpng16-16 libtinfo6 console-data; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
if grep -qE -- '-dev|gtest|tmux|xvfb|clang|cmake' <<<"$depends"; then
  fail "Depends names a build or test package: $depends"
fi
