#!/usr/bin/env bash
# Thread and realtime checks of the audio-thread plumbing, run by scripts/test.sh after the
# normal and the AddressSanitizer suites:
#
#  1. ThreadSanitizer: the concurrency tests (notifier and dispatcher, realtime-safe call,
#     garbage ring, host events, setup engine, realtime guard) in a -DZOR_TSAN=ON build.
#  2. RealtimeSanitizer: the same tests built with clang 20 or later and -fsanitize=realtime.
#     Every RealtimeScope of the tests is then also a realtime context of the sanitizer, and any
#     function marked ZOR_NONBLOCKING is checked wherever it runs; a blocking call or an
#     allocation there aborts the test with a stack trace. Debian 12 has clang-22 and
#     libclang-rt-22-dev in its security archive; they are installed here when missing.
#
# JUCE 7.0.5 has a constructor template that clang 22 rejects when it parses the template
# (juce_AudioPluginInstance.h); -fdelayed-template-parsing leaves it to instantiation, which
# never happens.
#
# In every build the tests' own realtime guard (tests/support/RealtimeGuard.h) checks the same
# scopes for allocations, locks, waits and sleeps.
#
# ZOR_REALTIME_TESTS extends the test-name pattern (a ctest regular expression) for suites of
# other areas that use the realtime guard.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The plumbing's concurrency tests, the plug-in core's rendering and parameter paths, the
# program equaliser and the library's other models (their robustness tables and thread stress
# tests race setters against processing) and the product's rendering through the core.
PATTERN='RealtimeSafe|DispatcherThread|LockFreeGarbageCollection|HostEventsReceiver|AsapUpdater|SetupEngine|RealtimeGuard'
PATTERN="${PATTERN}|^PluginCore\\.|^PluginCoreParameters\\.|^TVXProgramEQ|^CoreTest\\.OutputFollows"
# Models: each suite's robustness table and thread test (mode and oversampling switches, meters,
# resets and the active state moved while another thread processes).
PATTERN="${PATTERN}|^StageModels\\.|^ZorTrenzaDSP|^CompressorModels\\.|^EqualiserModels\\.|^ZorVocalChain\\.(RobustnessTable|Threads)|^EchoModels\\."
if [ -n "${ZOR_REALTIME_TESTS:-}" ]; then
  PATTERN="${PATTERN}|${ZOR_REALTIME_TESTS}"
fi
SUITES="${ZOR_REALTIME_SUITES:-framework_tests core_tests models_tests product_tests}"

status=0

build_suites() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BUILD_BENCH=OFF "$@"
  local suite
  for suite in $SUITES; do
    cmake --build "$dir" --parallel "$JOBS" --target "$suite"
  done
}

run_checks() {
  local dir="$1"
  (cd "$dir" && ctest --output-on-failure --parallel "$JOBS" --timeout 300 -R "$PATTERN")
}

# 1. ThreadSanitizer -------------------------------------------------------------------------
echo "== ThreadSanitizer: concurrency tests"
build_suites "$ROOT/build/tsan" -DZOR_TSAN=ON
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan-suppressions.txt" \
  run_checks "$ROOT/build/tsan" || status=1

# 2. RealtimeSanitizer -----------------------------------------------------------------------
find_rtsan_clang() {
  local v
  for v in 22 21 20; do
    if command -v "clang++-$v" >/dev/null 2>&1 \
       && [ -n "$(find "/usr/lib/llvm-$v" -name 'libclang_rt.rtsan*.a' 2>/dev/null | head -1)" ]; then
      echo "$v"
      return 0
    fi
  done
  return 1
}

if ! version="$(find_rtsan_clang)"; then
  if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends clang-22 libclang-rt-22-dev; then
      apt-get update && apt-get install -y --no-install-recommends clang-22 libclang-rt-22-dev || true
    fi
  fi
  version="$(find_rtsan_clang || true)"
fi

if [ -z "${version:-}" ]; then
  echo "RealtimeSanitizer needs clang 20 or later with its runtime (clang-22 libclang-rt-22-dev)" >&2
  status=1
else
  echo "== RealtimeSanitizer (clang $version): concurrency tests"
  CC="clang-$version" CXX="clang++-$version" build_suites "$ROOT/build/rtsan" \
      -DCMAKE_C_COMPILER="clang-$version" -DCMAKE_CXX_COMPILER="clang++-$version" \
      -DCMAKE_C_FLAGS="-fsanitize=realtime" -DCMAKE_CXX_FLAGS="-fsanitize=realtime -fdelayed-template-parsing -Wno-unknown-warning-option" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime"
  RTSAN_OPTIONS="halt_on_error=1:print_stats_on_exit=0" run_checks "$ROOT/build/rtsan" || status=1
fi

exit $status
