#!/usr/bin/env bash
# Coverage-guided fuzzing of every entry point of outside bytes (tests/fuzz): host state
# blobs and their text form, the pasted state text, "initial.bin", ".qvp" and ".qvb" files
# with inline presets, "preferences.xml", "standalone.xml", preset databases, setup
# documents, the skin archive and the replies of the update service.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Builds build/fuzz with clang 22 and -fsanitize=fuzzer-no-link,address,undefined (the
# targets link libFuzzer's main), writes the seed corpus with zor_fuzz_seeds (valid inputs as
# the program writes them) and runs every target (default: all) for the given time (default
# 25 s), FUZZ_JOBS at a time (default 5). A crash, leak, hang or sanitizer report fails the
# run; its input and log stay in build/fuzz/findings/<target>/.
#
# JUCE 7.0.5 has a constructor template that clang 22 rejects when it parses the template
# (juce_AudioPluginInstance.h); -fdelayed-template-parsing leaves it to instantiation, which
# never happens.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_PER_TARGET="${1:-25}"
shift || true
FUZZ_JOBS="${FUZZ_JOBS:-5}"
DIR="$ROOT/build/fuzz"

if ! command -v clang++-22 >/dev/null 2>&1 || [ -z "$(find /usr/lib/llvm-22 -name 'libclang_rt.fuzzer*.a' 2>/dev/null | head -1)" ]; then
  if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 clang-22 libclang-rt-22-dev; then
      apt-get update && apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 clang-22 libclang-rt-22-dev
    fi
  fi
fi

if ! command -v clang++-22 >/dev/null 2>&1; then
  echo "fuzz: needs clang 22 with its runtime (clang-22 libclang-rt-22-dev)" >&2
  exit 1
fi

FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DCMAKE_C_FLAGS="$FLAGS" \
    -DCMAKE_CXX_FLAGS="$FLAGS -fdelayed-template-parsing -Wno-unknown-warning-option" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DZOR_BUILD_FUZZ=ON -DZOR_BUILD_TESTS=OFF -DZOR_BUILD_BENCH=OFF -DZOR_JUCE_ASSERTIONS=OFF >/dev/null

ALL_TARGETS=()
for f in "$ROOT"/tests/fuzz/*.cpp; do
  name="$(basename "$f" .cpp)"
  [ "$name" = "FuzzSupport" ] || ALL_TARGETS+=("$name")
done
[ "$#" -gt 0 ] && TARGETS=("$@") || TARGETS=("${ALL_TARGETS[@]}")

BUILD_TARGETS=(zor_fuzz_seeds)
for t in "${TARGETS[@]}"; do BUILD_TARGETS+=("fuzz_$t"); done
cmake --build "$DIR" --parallel "$JOBS" --target "${BUILD_TARGETS[@]}"

export ZOR_TVX_SHARED_DATA="$DIR/share/Quenvale/Zor TVX"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:handle_abort=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if command -v llvm-symbolizer >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
fi

rm -rf "$DIR/seeds"
"$DIR/tests/fuzz/zor_fuzz_seeds" "$DIR/seeds" 2>/dev/null

run_target() {
  local t="$1"
  local corpus="$DIR/corpus/$t" findings="$DIR/findings/$t"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  # The corpus grows across runs; the seeds are read each time besides it.
  local ok=0
  "$DIR/fuzz/fuzz_$t" "$corpus" "$DIR/seeds/$t" -max_total_time="$SECONDS_PER_TARGET" \
      -timeout=10 -rss_limit_mb=3072 -malloc_limit_mb=2048 -max_len=131072 -close_fd_mask=1 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$findings/full-log.txt" 2>&1 || ok=$?
  # The targets that refuse files say so on stderr at every run: only the end is kept.
  tail -c 4000000 "$findings/full-log.txt" >"$findings/log.txt"
  rm -f "$findings/full-log.txt"
  if [ "$ok" = "0" ]; then
    echo "fuzz: $t: $(grep -E '^stat::number_of_executed_units' "$findings/log.txt" | awk '{print $2}') runs, nothing found"
    return 0
  fi
  echo "fuzz: $t FOUND A PROBLEM (build/fuzz/findings/$t):" >&2
  grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$findings/log.txt" | head -8 >&2
  return 1
}

status=0
pids=()
names=()
for t in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do sleep 1; done
  run_target "$t" &
  pids+=("$!")
  names+=("$t")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done

exit $status
