#!/usr/bin/env bash
# Builds every fuzz target with clang and runs them side by side for the
# given number of seconds each (default 60). New inputs that widen coverage
# go to build-fuzz/corpus/<target>/, seeded from fuzz/corpus/<target>/;
# a finding is written as build-fuzz/<target>-crash-* and fails the script.
#   fuzz/run.sh 600     # ten minutes each
#   fuzz/run.sh 14400   # four hours each
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=$(pwd)/${BUILD_DIR:-build-fuzz}
targets=(mbchar_fuzz detect_fuzz pass_fuzz getini_fuzz cmdline_fuzz)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DJIKAEN_FUZZ=ON -DJIKAEN_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

# The targets' scratch folders go inside the build folder: a target that is
# stopped by a finding leaves its folder behind.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"

pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # -close_fd_mask=2 keeps the program's own progress texts (standard
  # error) off the log; libFuzzer and the sanitizers still report there.
  "$build/fuzz/$target" "$corpus" "$(pwd)/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
    -artifact_prefix="$build/$target-" \
    -print_final_stats=1 >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$build/${targets[$i]}.log")
  echo "${targets[$i]}: $status, ${runs:-0} executions in ${seconds}s"
  if [ "$status" = FAILED ]; then tail -n 60 "$build/${targets[$i]}.log"; fi
done
exit "$failed"
