#!/usr/bin/env bash
# End-to-end test of the standalone application, run by ctest (standalone_end_to_end):
#
#   e2e-standalone.sh <ZorTVX executable> <zor_standalone_probe executable>
#
# Under a private Xvfb display, with a temporary home and data folder, on a private JACK dummy
# server (48000 Hz, 512 frames), three runs of the application:
#   1. started with setting "a" saved in standalone.xml: the probe plays sines through it and
#      checks the levels against the model's response curve; closing the window writes
#      standalone.xml with its five keys, setting "a" and the window position;
#   2. started again with what run 1 saved: window position and processor state are restored
#      (same position, same levels);
#   3. started with setting "b" saved: its levels follow its own curve.
# Exits 77 (skipped) when jackd or Xvfb is missing. Everything it starts is stopped on exit.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

APP="$1"
PROBE="$2"

for tool in jackd jack_lsp Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is not installed; skipping" >&2
    exit 77
  fi
done

WORK="$(mktemp -d /tmp/zor-e2e-XXXXXX)"
export HOME="$WORK/home"
export XDG_DATA_HOME="$HOME/.local/share"
# No new-version check against a build's update service while the probe runs.
export ZOR_UPDATE_CHECK=0
export JACK_DEFAULT_SERVER="zor-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$XDG_DATA_HOME"
SETTINGS="$XDG_DATA_HOME/Quenvale/Zor TVX/standalone.xml"
APP_PID=""
JACKD_PID=""
HOLD_PID=""
STATUS=0

cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null; sleep 0.5; kill -9 "$APP_PID" 2>/dev/null
  fi
  if [ -n "$JACKD_PID" ]; then
    kill "$JACKD_PID" 2>/dev/null
    for _ in $(seq 1 30); do kill -0 "$JACKD_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$JACKD_PID" 2>/dev/null
  fi
  [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null
  stop_xvfb
  for log in "$WORK"/app-*.log; do
    [ -e "$log" ] && { echo "---- $(basename "$log")"; grep -v "BadAtom" "$log"; }
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

fail() {
  echo "e2e: FAILED: $*" >&2
  STATUS=1
}

start_xvfb || { echo "e2e: could not start Xvfb" >&2; exit 1; }
"$PROBE" hold-display >"$WORK/hold.log" 2>&1 &
HOLD_PID=$!
for _ in $(seq 1 50); do grep -q holding "$WORK/hold.log" 2>/dev/null && break; sleep 0.1; done

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
for _ in $(seq 1 100); do
  jack_lsp >/dev/null 2>&1 && break
  sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { cat "$WORK/jackd.log" >&2; echo "e2e: the JACK server did not start" >&2; exit 1; }

# run_app <name> <setting> <x> <y>: one run of the application with its checks.
run_app() {
  local name="$1" setting="$2" x="$3" y="$4"
  echo "e2e: run $name (setting $setting, window at $x, $y)"
  # The application allows one instance per machine: a second one hands over to the first and
  # quits at once. Another test run may hold it for a while, so wait for it.
  local attempt
  for attempt in $(seq 1 40); do
    "$APP" >>"$WORK/app-$name.log" 2>&1 &
    APP_PID=$!
    sleep 1
    kill -0 "$APP_PID" 2>/dev/null && break
    wait "$APP_PID"
    APP_PID=""
    echo "e2e: run $name: the application quit at once (another instance of Zor TVX on this machine?); retrying"
    sleep 2
  done
  [ -n "$APP_PID" ] || { fail "run $name: the application never stayed up"; return; }

  "$PROBE" wait-window 30000 "$x" "$y" || fail "run $name: window"
  "$PROBE" measure "$setting" || fail "run $name: levels"
  "$PROBE" close-window || fail "run $name: close"

  local exited=""
  for _ in $(seq 1 150); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then exited=1; break; fi
    sleep 0.1
  done
  if [ -z "$exited" ]; then
    fail "run $name: the application did not quit after its window was closed"
    kill -9 "$APP_PID" 2>/dev/null
  fi
  wait "$APP_PID"; local code=$?
  APP_PID=""
  [ "$code" -eq 0 ] || fail "run $name: exit status $code"

  "$PROBE" check-settings "$SETTINGS" "$setting" "$x" "$y" || fail "run $name: standalone.xml"
}

"$PROBE" write-settings "$SETTINGS" a 123 77 || fail "writing the first settings"
run_app 1 a 123 77
run_app 2 a 123 77       # nothing written in between: all of it restored from run 1
"$PROBE" write-settings "$SETTINGS" b 310 205 || fail "writing the second settings"
run_app 3 b 310 205

[ "$STATUS" -eq 0 ] && echo "e2e: passed"
exit "$STATUS"
