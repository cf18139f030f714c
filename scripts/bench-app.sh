#!/usr/bin/env bash
# Start-up figures of the standalone application: the time from launch to the window being
# shown, and the resident memory of the running application (after it settled), over a few
# starts on a private Xvfb display with a temporary home, without a sound card.
#
#   bench-app.sh [build dir] [starts (default 5)]
#
# Builds the application and the probe in that build folder first; the folder must have the
# tests on (the probe is one). Without one, the Release tree build/bench-app is configured for
# it (build/release, which run-app.sh makes, has the tests off).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="${1:-}"
STARTS="${2:-5}"
if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build/bench-app"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOR_BUILD_TESTS=ON \
      -DZOR_BUILD_BENCH=OFF -DZOR_BUILD_TOOLS=ON >/dev/null
fi
cmake --build "$BUILD" --target zor_tvx zor_standalone_probe zor_factory_presets_data --parallel "$JOBS" >/dev/null
APP="$BUILD/bin/ZorTVX"
PROBE="$BUILD/tests/e2e/zor_standalone_probe"

WORK="$(mktemp -d /tmp/zor-bench-XXXXXX)"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
# A private runtime folder for the instance lock, so that a running instance does not count.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
HOLD_PID=""
cleanup() { [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null; stop_xvfb; rm -rf "$WORK"; }
trap cleanup EXIT

start_xvfb
"$PROBE" hold-display >"$WORK/hold.log" 2>&1 &
HOLD_PID=$!
for _ in $(seq 1 50); do grep -q holding "$WORK/hold.log" 2>/dev/null && break; sleep 0.1; done

# The first start also creates the user data folder, databases and state files.
for i in $(seq 0 "$STARTS"); do
  "$PROBE" launch "$APP" 2000 2>"$WORK/launch-$i.log" | grep -E "^(launch-to-window-ms|rss-kib)" | sed "s/^/start $i: /"
done | tee "$WORK/figures.txt" || { cat "$WORK"/launch-*.log >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int ((NR + 1) / 2)] }'; }
WINDOW_MS="$(grep -v '^start 0:' "$WORK/figures.txt" | awk '/launch-to-window-ms/ { print $4 }' | median)"
RSS_KIB="$(grep -v '^start 0:' "$WORK/figures.txt" | awk '/rss-kib/ { print $4 }' | median)"
echo "median of $STARTS warm starts: launch to window ${WINDOW_MS} ms, resident memory $((RSS_KIB / 1024)) MiB (${RSS_KIB} KiB)"
