#!/usr/bin/env bash
# Installs the Debian packages that building and running Cardioid need; with
# --test also those of the tests, benchmarks and fuzzing. Idempotent: only
# missing packages are installed, quietly: apt-get's progress goes to a log
# ($CARDIOID_DEPS_LOG), its errors to the terminal. As a user other than root
# it prints the one command to run instead.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libpng-dev zlib1g-dev libmpfr-dev libopenexr-dev psf-unifont
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  libsdl2-dev libchafa-dev libglib2.0-dev libncurses-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xdotool evilwm imagemagick tmux groff-base hyperfine acl parallel
  lintian mandoc desktop-file-utils
  clang libclang-rt-14-dev
)
case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: $0 [--test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "cardioid: missing packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
log=${CARDIOID_DEPS_LOG:-${TMPDIR:-/tmp}/cardioid-install-deps.log}
echo "cardioid: installing ${missing[*]} (log: $log)" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; } >>"$log"; then
  echo "cardioid: installing packages failed; see $log" >&2
  exit 1
fi
