#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite: the optimised build with
# JUCE assertions on, then the DSP and model suites with the SSE2 paths compiled out, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the thread and realtime checks
# (scripts/realtime-checks.sh), then a short run of every fuzz target (scripts/fuzz.sh;
# ZOR_SKIP_FUZZ=1 skips it, ZOR_FUZZ_SECONDS sets the time each).
# Tests that open windows run on a private Xvfb display started here.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/install-deps.sh"

trap stop_xvfb EXIT
start_xvfb

status=0

configure_and_build "$ROOT/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BUILD_BENCH=OFF
# The libraries link one way only, floor by floor (the floors are listed in the script).
bash "$ROOT/scripts/check-floors.sh" "$ROOT/build/ci" || status=1
(cd "$ROOT/build/ci" && ctest --output-on-failure --parallel "$JOBS" --timeout 600) || status=1

# The scalar fallbacks of the DSP blocks and the models (the paths for machines without SSE2):
# those two libraries and their suites only, built with the SSE2 paths compiled out.
cmake -S "$ROOT" -B "$ROOT/build/scalar" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZOR_BUILD_BENCH=OFF -DZOR_BUILD_TOOLS=ON -DZOR_SCALAR_ONLY=ON
cmake --build "$ROOT/build/scalar" --parallel "$JOBS" --target dsp_tests models_tests
"$ROOT/build/scalar/tests/dsp/dsp_tests" --gtest_brief=1 || status=1
"$ROOT/build/scalar/tests/models/models_tests" --gtest_brief=1 || status=1

if [ "${ZOR_SKIP_SANITIZERS:-0}" != "1" ]; then
  configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DZOR_SANITIZE=ON \
      -DZOR_BUILD_BENCH=OFF
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  (cd "$ROOT/build/asan" && ctest --output-on-failure --parallel "$JOBS" --timeout 900) || status=1
fi

if [ "${ZOR_SKIP_SANITIZERS:-0}" != "1" ] && [ -f "$ROOT/scripts/realtime-checks.sh" ]; then
  bash "$ROOT/scripts/realtime-checks.sh" || status=1
fi

# Coverage-guided fuzzing of every entry point of outside bytes, a short fixed time each.
if [ "${ZOR_SKIP_SANITIZERS:-0}" != "1" ] && [ "${ZOR_SKIP_FUZZ:-0}" != "1" ]; then
  bash "$ROOT/scripts/fuzz.sh" "${ZOR_FUZZ_SECONDS:-20}" || status=1
fi

exit $status
