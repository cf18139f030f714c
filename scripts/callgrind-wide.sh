#!/usr/bin/env bash
# The wide-register (AVX2) kernels under callgrind, run by ctest (dsp_tests and models_tests):
#
#   callgrind-wide.sh <test executable> <gtest filter> <function>...
#
# Runs the filtered tests of the executable once under valgrind's callgrind, as
# scripts/bench-instructions.sh counts the kernels: the run must end well (valgrind decodes every
# instruction the kernels hold; an instruction it cannot decode stops the program with SIGILL)
# and the profile must name every function given (so the wide kernels did run, not only the
# SSE2 baseline). Exits 77 (skipped, with the reason) where valgrind is missing, the CPU has no
# AVX2 or the build has a sanitizer.
set -uo pipefail

EXE="$1"; FILTER="$2"; shift 2

skip() { echo "callgrind-wide: $*; skipping" >&2; exit 77; }

command -v valgrind >/dev/null || skip "valgrind is not installed (scripts/install-deps.sh installs it)"
grep -qw avx2 /proc/cpuinfo || skip "this CPU has no AVX2: only the SSE2 baseline runs here"
[ "${ZOR_CALLGRIND_SANITIZED:-0}" = 1 ] && skip "valgrind cannot run a program built with a sanitizer"

WORK="$(mktemp -d /tmp/zor-callgrind-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

unset ZOR_DSP_BASELINE
valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" \
    "$EXE" --gtest_filter="$FILTER" --gtest_brief=1 >"$WORK/run.log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  cat "$WORK/run.log"
  grep -q "unhandled instruction bytes" "$WORK/run.log" \
    && echo "callgrind-wide: valgrind cannot decode an instruction of the kernels (see above)" >&2
  echo "callgrind-wide: the run under callgrind ended with status $status" >&2
  exit 1
fi

status=0
for fn in "$@"; do
  # (A function's name appears once, where callgrind first meets it: as a caller or a callee.)
  if ! grep -aqE "^c?fn=.*$fn" "$WORK/cg.out"; then
    echo "callgrind-wide: $fn did not run under callgrind" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "callgrind-wide: $(grep -o "^summary: *[0-9]*" "$WORK/cg.out" | tr -s ' ') instructions; ran $*"
exit $status
