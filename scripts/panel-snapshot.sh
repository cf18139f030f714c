#!/usr/bin/env bash
# A picture of the application's window as a user sees it, run by ctest (standalone_panel_snapshot):
#
#   panel-snapshot.sh <ZorTVX executable> <zor_standalone_probe executable> <png file>
#
# Starts the application on a private Xvfb display with a temporary home and no sound card,
# waits until the panel has drawn its frames, grabs the window's pixels from the X server into
# the PNG file and closes the window as a window manager would. Fails when the window does not
# come, is not the panel's size or stays blank. Exits 77 (skipped) without Xvfb.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

APP="$1"
PROBE="$2"
PNG="$3"

if ! command -v Xvfb >/dev/null; then
  echo "panel snapshot: Xvfb is not installed; skipping" >&2
  exit 77
fi

WORK="$(mktemp -d /tmp/zor-snapshot-XXXXXX)"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_RUNTIME_DIR="$WORK/runtime"
export ZOR_UPDATE_CHECK=0
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$(dirname "$PNG")"
chmod 700 "$XDG_RUNTIME_DIR"
APP_PID="" HOLD_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null && { kill "$APP_PID"; sleep 0.5; kill -9 "$APP_PID" 2>/dev/null; }
  [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null
  stop_xvfb
  [ -e "$WORK/app.log" ] && grep -v "BadAtom" "$WORK/app.log"
  rm -rf "$WORK"
}
trap cleanup EXIT

start_xvfb
"$PROBE" hold-display >"$WORK/hold.log" 2>&1 &
HOLD_PID=$!
for _ in $(seq 1 50); do grep -q holding "$WORK/hold.log" 2>/dev/null && break; sleep 0.1; done

"$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!
"$PROBE" wait-window 20000 || exit 1
# The knobs decode their frames on first paint; give them time to show.
sleep 2
SIZE="$("$PROBE" grab-window "$PNG")" || exit 1
echo "panel snapshot: $SIZE -> $PNG"
"$PROBE" close-window
for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
wait "$APP_PID" 2>/dev/null; APP_PID=""

# The window holds the whole panel: 893 x 640 logical pixels at 100 %.
[ "$SIZE" = "window 893 640" ] || { echo "panel snapshot: FAILED: $SIZE instead of window 893 640" >&2; exit 1; }
