#!/usr/bin/env bash
# `make fuzz`: builds the libFuzzer targets with clang and runs each for a
# bounded time (FUZZ_SECONDS, on FUZZ_JOBS processes), then prints the
# executions per target. New inputs go to the build directory's corpus; an
# input that fails is kept there under artifacts/ and the run fails.
# A target is one entry of `targets`, built by tests/fuzz/CMakeLists.txt as
# fuzz_NAME and seeded from tests/fuzz/corpus/NAME.
set -uo pipefail
cd "$(dirname "$0")/../.."
# Absolute paths: some targets change to a scratch directory of their own.
build=$(realpath -m "${FUZZ_BUILD:-build-fuzz}")
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build_jobs=${JOBS:-$(nproc)}
targets=(
  parameter_file
  picture_file
  number_rule
  file_name
  key_script
  key_script_file
  verb_options
  import_png
  exact_region
  reference_orbit
  session
)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCARDIOID_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j "$build_jobs" --target fuzz_targets >/dev/null || exit 1

failed=0
for target in "${targets[@]}"; do
  work="$build/fuzz/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  "$build/tests/fuzz/fuzz_$target" -fork="$jobs" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$PWD/tests/fuzz/corpus/$target" >"$work/log" 2>&1
  status=$?
  executions=$(grep -oE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#')
  if [ "$status" -eq 0 ]; then
    printf '%-15s %12s executions in %s s\n' "$target" "${executions:-0}" "$seconds"
  else
    printf '%-15s FAILED after %s executions: see %s\n' "$target" "${executions:-0}" "$work/log"
    failed=1
  fi
done
exit "$failed"
