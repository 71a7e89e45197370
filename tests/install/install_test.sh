#!/usr/bin/env bash
# Installs this build tree into a scratch prefix and runs the installed
# program headless; builds the Debian package and reads its control fields.
# Where the tools are installed, lints the manual page (mandoc), the desktop
# entry (desktop-file-validate) and the package (lintian).
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/cardioid share/man/man1/cardioid.1.gz share/applications/cardioid.desktop \
  share/doc/cardioid/README.md share/doc/cardioid/copyright share/doc/cardioid/changelog.Debian.gz \
  lib/cardioid/cardioid-sdl.so lib/cardioid/cardioid-tty.so lib/cardioid/cardioid-explore.so \
  lib/cardioid/cardioid-explore-tty.so lib/cardioid/cardioid-video.so; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# The README names every installed file (the documents it links by their
# folder), and every link of the installed documents finds its file.
readme=$prefix/share/doc/cardioid/README.md
while read -r file; do
  case $file in
    share/doc/cardioid/docs/*) named=share/doc/cardioid/docs/ ;;
    *) named=$file ;;
  esac
  grep -qF "$named" "$readme" || fail "the README does not name the installed $file"
done < <(cd "$prefix" && find . -type f -printf '%P\n')
for doc in "$readme" "$prefix"/share/doc/cardioid/docs/*.md; do
  while read -r link; do
    [ -e "$(dirname "$doc")/$link" ] || fail "${doc#"$prefix"/}: the link $link finds no file"
  done < <(grep -oE '\]\([^)#]+\)' "$doc" | sed -E 's/^\]\((.*)\)$/\1/' | grep -v '://')
done
[ -x "$prefix/bin/cardioid" ] || fail "bin/cardioid is not executable"
grep -qx 'Exec=cardioid' "$prefix/share/applications/cardioid.desktop" || fail "desktop Exec"
grep -qx 'Icon=cardioid' "$prefix/share/applications/cardioid.desktop" || fail "desktop Icon"
man_page=$scratch/cardioid.1
gzip -dc "$prefix/share/man/man1/cardioid.1.gz" >"$man_page"
warnings=$(groff -man -ww -z "$man_page" 2>&1)
[ -z "$warnings" ] || fail "manual page: $warnings"
grep -q '@CARDIOID' "$man_page" && fail "manual page: a placeholder left"
grep -qE '^\.TH CARDIOID 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}"' "$man_page" || fail "manual page: no date"
if command -v mandoc >/dev/null; then
  lint=$(mandoc -Tlint -Wstyle "$man_page" 2>&1 || true)
  [ -z "$lint" ] || fail "mandoc: $lint"
fi
if command -v desktop-file-validate >/dev/null; then
  hints=$(desktop-file-validate "$prefix/share/applications/cardioid.desktop" 2>&1)
  [ -z "$hints" ] || fail "desktop entry: $hints"
fi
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
cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
deb=$(echo "$scratch"/package/cardioid_*.deb)
[ -f "$deb" ] || fail "no package"
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/cardioid usr/share/man/man1/cardioid.1.gz usr/share/applications/cardioid.desktop \
  usr/share/doc/cardioid/README.md usr/share/doc/cardioid/copyright "usr/$icon"; do
  grep -q " \./$file\$" <<<"$contents" || fail "not in the package: $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The font: a package whose installation asks nothing, first, so that apt
# takes it where none of the alternatives is there.
[[ $depends == "psf-unifont | "* ]] || fail "Depends does not start with psf-unifont: $depends"
for library in libc6 libsdl2-2.0-0 libchafa0 libpng16-16 libtinfo6 libavcodec59 libavformat59 \
  libswscale6 libopenexr-3-1-30; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
if grep -qE -- '-dev|gtest|tmux|xvfb|clang|cmake' <<<"$depends"; then
  fail "Depends names a build or test package: $depends"
fi
# No script runs ldconfig for the private modules, nor asks anything.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qE 'postinst|postrm|config|templates' <<<"$scripts" && fail "maintainer scripts: $scripts"
if command -v lintian >/dev/null; then
  tags=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null) || fail "lintian: $tags"
  [ -z "$tags" ] || fail "lintian: $tags"
fi
