#!/usr/bin/env bash
# Runs every example command of the README (its indented code lines that
# start with cardioid, parallel or rm, continued over lines ending in a
# backslash; synopses with placeholders left out) in a scratch directory,
# all of them in order and then all again: each must succeed both times.
# GNU parallel's remote hosts become the local machine (-S :); without
# parallel, or without ImageMagick's convert, those examples are skipped.
set -euo pipefail
readme=$1
binary=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir "$scratch/bin" "$scratch/work"
ln -s "$binary" "$scratch/bin/cardioid"

examples=()
command=""
while IFS= read -r line; do
  if [ -n "$command" ]; then
    command+=$'\n'"$line"
  elif [[ $line =~ ^\ \ \ \ (cardioid|parallel|rm)\  ]]; then
    command=${line#    }
  else
    continue
  fi
  [[ $command == *\\ ]] && continue
  if ! grep -qE '\b(SCRIPT|FILE|NAME|IMAGE|STRIP|CX)\b|\[|\.\.\.' <<<"$command"; then
    examples+=("$command")
  fi
  command=""
done <"$readme"
[ ${#examples[@]} -ge 6 ] || fail "only ${#examples[@]} examples found in $readme"

for round in 1 2; do
  for example in "${examples[@]}"; do
    if [[ $example == parallel* ]]; then
      command -v parallel >/dev/null || { echo "skipped (no parallel): $example"; continue; }
      example=$(sed -E 's/-S [^ ]+/-S :/' <<<"$example")
    fi
    if [[ $example == *convert* ]] && ! command -v convert >/dev/null; then
      echo "skipped (no convert): $example"
      continue
    fi
    (cd "$scratch/work" && PATH=$scratch/bin:$PATH HOME=$scratch bash -c "$example" \
      </dev/null >"$scratch/out" 2>"$scratch/err") ||
      fail "round $round: status $? of: $example: $(cat "$scratch/err")"
    # The headless session's picture is the frame after Generate (640 x
    # 200), not a screen with a question on it.
    if [[ $example == *"{png full.png}"* ]]; then
      size=$(od -An -tu1 -j16 -N8 "$scratch/work/full.png" | tr -s ' ')
      [ "$size" = " 0 0 2 128 0 0 0 200" ] || fail "round $round: full.png is not 640 x 200: $size"
    fi
  done
  [ -s "$scratch/work/seahorse.par" ] || fail "round $round: no seahorse.par"
  if command -v parallel >/dev/null; then
    size=$(od -An -tu1 -j16 -N8 "$scratch/work/seahorse-large.png" | tr -s ' ')
    [ "$size" = " 0 0 8 0 0 0 6 0" ] || fail "round $round: seahorse-large.png: $size"
  fi
done
echo "${#examples[@]} examples ran twice"
