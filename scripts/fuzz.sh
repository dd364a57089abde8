#!/usr/bin/env bash
# Installs what it needs (scripts/setup.sh), builds every libFuzzer target with
# clang (build-fuzz) and runs each one for a bounded time from its seed corpus
# in tests/fuzz/corpus/<target>/.
#   QV_FUZZ_SECONDS  run time per target, whole seconds (default 30; anything else ends it with 64)
#   QV_FUZZ_BUILD_DIR build folder (default build-fuzz)
# A target's own libFuzzer options, one a line, in tests/fuzz/options/<target>.options
# (they come after the common ones, so they may replace them).
# New inputs the fuzzer finds go to <build>/corpus/<target>/, crashes to
# <build>/artifacts/<target>/; the seed corpus in the tree is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
# Checked before anything is set up: libFuzzer takes 0 as no bound at all.
seconds=${QV_FUZZ_SECONDS:-30}
if ! [[ $seconds =~ ^[0-9]{1,9}$ ]] || [ "$((10#$seconds))" -eq 0 ]; then
  echo "fuzz: QV_FUZZ_SECONDS must be a whole number of seconds from 1 to 999999999, not \"$seconds\"" >&2
  exit 64
fi
seconds=$((10#$seconds))
bash scripts/setup.sh
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQV_FUZZ=ON -DQV_BUILD_TESTS=ON -DQV_SANITIZE=ON -DQV_WERROR=ON
# Only the fuzz targets and what they link.
cmake --build "$build" -j "$jobs" --target qv_fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  seeds=tests/fuzz/corpus/$name
  work=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "tests/fuzz/dict/$name.dict" ] && args+=(-dict="tests/fuzz/dict/$name.dict")
  if [ -f "tests/fuzz/options/$name.options" ]; then
    while read -r option; do
      [ -n "$option" ] && args+=("$option")
    done < "tests/fuzz/options/$name.options"
  fi
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! "$bin" "${args[@]}" "${corpora[@]}" > "$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED (log: $build/$name.log, inputs: $artifacts/)"
    tail -n 40 "$build/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
    echo "fuzz: $name clean"
  fi
done
exit $status
