#!/usr/bin/env bash
# Sets the machine up, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
# With what the benchmarks compare against: the suite runs each once briefly.
bash scripts/setup.sh --benchmarks
build=${QV_TEST_BUILD_DIR:-build-asan}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON -DQV_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The tests' temporary folders go below one of this run's own, so that what a
# test left running is told apart from another run's on the same machine;
# it is open to every account as /tmp is, for the tests that act as another.
suite_tmp=$(mktemp -d "${TMPDIR:-/tmp}/qv-suite.XXXXXX")
chmod 1777 "$suite_tmp"
trap 'rm -rf "$suite_tmp"' EXIT
status=0
TMPDIR=$suite_tmp ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 || status=$?
# Nothing a test started may outlive it.
bash scripts/left-running.sh "$build" "$suite_tmp" || { [ "$status" -ne 0 ] || status=1; }
[ "$status" -eq 0 ] || exit "$status"
# The fuzz targets, each for a bounded time (QV_FUZZ_SECONDS).
bash scripts/fuzz.sh
