#!/usr/bin/env bash
# The folders of src/ include only the folders below them, as the map in
# docs/architecture.md draws them: each folder and the folders its includes
# may name. A new arrow up, or a folder not in the table, fails.
set -euo pipefail
src=$1
declare -A below=(
  [platform]=""
  [state]="platform"
  [deep]=""
  [display]="platform state"
  [files]="platform state"
  [fractal]="display platform state"
  [zoom]="display fractal platform state"
  [shell]="display files fractal platform state zoom"
  [image]="display platform state"
  [rendering]="deep display fractal image platform state"
  [cli]="deep display fractal image platform rendering state"
  [frontends]="platform"
  [explore]="deep fractal frontends image platform rendering state"
  [app]="cli deep display explore files fractal frontends image platform rendering shell state zoom"
)
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${below[$folder]+set}" ]; then
    echo "FAIL: src/$folder is not in the table of floors" >&2
    status=1
    continue
  fi
  while IFS=: read -r file included; do
    [ "$included" = "$folder" ] && continue
    if [[ " ${below[$folder]} " != *" $included "* ]]; then
      echo "FAIL: ${file#"$src"/} includes $included/, which is not below $folder/" >&2
      status=1
    fi
  done < <(grep -rEo '^#include "[a-z_]+/' "$dir" | sed -E 's/#include "([a-z_]+)\//\1/' | sort -u)
done
exit $status
