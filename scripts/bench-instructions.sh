#!/usr/bin/env bash
# Instructions per stereo frame of the program equaliser, beside its times.
#
#   bench-instructions.sh [build dir]
#
# Runs bench_models_tvx once for the times, then each of its cases once more under callgrind
# (valgrind), counting only the instructions of the model's process and setParameter calls,
# and prints them per stereo frame: of the kernels this CPU takes (the wide ones where it has
# AVX2) and of the SSE2 baseline (ZOR_DSP_BASELINE=1). The times are of the path this CPU
# takes; ZOR_DSP_BASELINE=1 in the environment times the baseline.
#
# The build folder needs the benchmarks (-DZOR_BUILD_BENCH=ON); without one given, the
# RelWithDebInfo tree build/bench is configured for them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="${1:-}"
if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build/bench"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" --target bench_models_tvx --parallel "$JOBS" >/dev/null
BENCH="$BUILD/bench/bench_models_tvx"
command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

WORK="$(mktemp -d /tmp/zor-instructions-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

echo "== times"
"$BENCH" --benchmark_format=json >"$WORK/times.json" 2>/dev/null

echo "== instructions per stereo frame (callgrind: process and setParameter of the model; this CPU's kernels, then the SSE2 baseline)"
# One second of audio per iteration: 1378 blocks of 32 frames.
perFrame() {  # $1 benchmark name, $2 value of ZOR_DSP_BASELINE
  ZOR_DSP_BASELINE="$2" valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" \
      --toggle-collect='TVXProgramEQ::process(*' --toggle-collect='TVXProgramEQ::setParameter(*' \
      "$BENCH" --benchmark_filter="^$1\$" --benchmark_min_time=0.01 --benchmark_format=json \
      >"$WORK/cg.json" 2>"$WORK/cg.log"
  local iterations instructions
  iterations=$(jq -r '.benchmarks[0].iterations' "$WORK/cg.json")
  instructions=$(sed -n 's/^summary: *//p' "$WORK/cg.out")
  jq -n --argjson ir "$instructions" --argjson it "$iterations" '$ir / ($it * 1378 * 32) | . * 10 | round / 10'
}
for name in $(jq -r '.benchmarks[] | select(.name | startswith("equaliserSecond")) | .name' "$WORK/times.json"); do
  native=$(perFrame "$name" 0)
  baseline=$(perFrame "$name" 1)
  jq -r --arg n "$name" --arg native "$native" --arg baseline "$baseline" '
      .benchmarks[] | select(.name == $n) |
      "\(.name)  \(.real_time | . * 1000 | round / 1000) \(.time_unit)  rt \(.rt_fraction * 1e4 | round / 1e4)  "
      + "p999 \(.p999_block_us | . * 10 | round / 10) us  "
      + "instructions/frame \($native) (baseline \($baseline))"' "$WORK/times.json"
done

echo "== worst block while gliding (fastest of 5 repeats per block)"
jq -r '.benchmarks[] | select(.name | startswith("equaliserGlideWorstBlock")) |
      "\(.name)  worst \(.worst_fastest_block_us | . * 100 | round / 100) us = \(.worst_fastest_block_fraction * 1e4 | round / 100) % of a block"' \
    "$WORK/times.json"
