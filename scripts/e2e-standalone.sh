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
#   3. started with setting "b" saved: its levels follow its own curve;
#   4. moved, then stopped with SIGTERM: it exits 0 and standalone.xml holds the new position
#      and its processor state (the file is overwritten meanwhile, so only the program's own
#      save can make the check pass);
#   5. a second start prints "Zor TVX is already running" and exits non-zero, and so does one
#      with another XDG_RUNTIME_DIR (exit status 1); a start under another account (nobody,
#      with its own home; a copy of the build where nobody cannot reach the checkout) runs
#      beside it; SIGINT stops the first;
#   6. a first start on a full disk (a 40 KiB tmpfs as the data home, where mounting is
#      allowed) leaves no "presets.db" or a whole one, and the next start with room copies it
#      whole.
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
# A private runtime folder keeps other runs on this machine out of the way.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
SETTINGS="$XDG_DATA_HOME/Quenvale/Zor TVX/standalone.xml"
APP_PID=""
OTHER_PID=""
FULL_MOUNT=""
JACKD_PID=""
HOLD_PID=""
STATUS=0

cleanup() {
  local pid
  for pid in "$APP_PID" "$OTHER_PID"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null; sleep 0.5; kill -9 "$pid" 2>/dev/null
    fi
  done
  if [ -n "$JACKD_PID" ]; then
    kill "$JACKD_PID" 2>/dev/null
    for _ in $(seq 1 30); do kill -0 "$JACKD_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$JACKD_PID" 2>/dev/null
  fi
  [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null
  stop_xvfb
  [ -n "$FULL_MOUNT" ] && umount "$FULL_MOUNT" 2>/dev/null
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
  start_app "$name" || return

  "$PROBE" wait-window 30000 "$x" "$y" || fail "run $name: window"
  "$PROBE" measure "$setting" || fail "run $name: levels"
  "$PROBE" close-window || fail "run $name: close"

  expect_exit "$name" "after its window was closed"
  "$PROBE" check-settings "$SETTINGS" "$setting" "$x" "$y" || fail "run $name: standalone.xml"
}

# start_app <name>: starts the application into APP_PID and checks that it stays up.
start_app() {
  "$APP" >>"$WORK/app-$1.log" 2>&1 &
  APP_PID=$!
  sleep 1
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID"
    APP_PID=""
    fail "run $1: the application quit at once"
    return 1
  fi
}

# expect_exit <name> <what made it quit>: waits up to 15 s for APP_PID; it must exit with 0.
expect_exit() {
  local exited=""
  for _ in $(seq 1 150); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then exited=1; break; fi
    sleep 0.1
  done
  if [ -z "$exited" ]; then
    fail "run $1: the application did not quit $2"
    # Where it waits, for the log: every thread's stack.
    if command -v gdb >/dev/null; then
      timeout 60 gdb -p "$APP_PID" -batch -ex "thread apply all bt 20" 2>&1 | grep -v "^\[New LWP" | head -300 >&2
    fi
    kill -9 "$APP_PID" 2>/dev/null
  fi
  wait "$APP_PID"; local code=$?
  APP_PID=""
  [ "$code" -eq 0 ] || fail "run $1: exit status $code $2"
}

# Run 4: a signal quits the way the close button does.
run_signal() {
  echo "e2e: run 4 (SIGTERM after moving the window)"
  start_app 4 || return
  "$PROBE" wait-window 30000 310 205 || fail "run 4: window"
  "$PROBE" move-window 222 111 || fail "run 4: move"
  # The program hears of the move from the X server when its loop next reads it; nothing outside
  # shows when that was, so give a slow (sanitized, loaded) build time for it.
  sleep 2
  "$PROBE" write-settings "$SETTINGS" a 5 5 || fail "run 4: overwriting the settings"
  kill -TERM "$APP_PID"
  expect_exit 4 "on SIGTERM"
  "$PROBE" check-settings "$SETTINGS" b 222 111 || fail "run 4: standalone.xml after SIGTERM"
}

# Run 5: one instance per account, any number of accounts; SIGINT quits too.
run_instances() {
  echo "e2e: run 5 (a second start, another account, SIGINT)"
  start_app 5 || return
  "$PROBE" wait-window 30000 222 111 || fail "run 5: window"

  local code
  timeout 30 "$APP" >"$WORK/second.out" 2>"$WORK/second.err"; code=$?
  [ "$code" -ne 0 ] && [ "$code" -ne 124 ] || fail "run 5: a second start exited with $code"
  grep -qx "Zor TVX is already running" "$WORK/second.err" \
    || fail "run 5: a second start said: $(cat "$WORK/second.err")"
  kill -0 "$APP_PID" 2>/dev/null || fail "run 5: the first instance went when the second started"

  # The same account in another session (an ssh -X login has a runtime folder of its own): the
  # data folder is the same, so it is refused just the same.
  local session="$WORK/ssh-runtime"
  mkdir -p "$session" && chmod 700 "$session"
  XDG_RUNTIME_DIR="$session" timeout 30 "$APP" >"$WORK/session.out" 2>"$WORK/session.err"; code=$?
  [ "$code" -eq 1 ] || fail "run 5: a start with another runtime folder exited with $code"
  grep -qx "Zor TVX is already running" "$WORK/session.err" \
    || fail "run 5: a start with another runtime folder said: $(cat "$WORK/session.err")"
  kill -0 "$APP_PID" 2>/dev/null || fail "run 5: the first instance went when another session started"

  local as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody 2>/dev/null || echo 65534)" --clear-groups)
  if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    local other="$WORK/other" other_app="$APP" other_shared="${ZOR_TVX_SHARED_DATA:-}"
    chmod 711 "$WORK"
    mkdir -p "$other/runtime" && chmod 700 "$other/runtime"
    if ! "${as_nobody[@]}" test -x "$APP"; then
      # A checkout inside a folder only root may enter (mktemp -d makes them so): nobody runs a
      # copy of the build's application and its shared data.
      local tree="$WORK/other-tree"
      other_shared="$tree/share/Quenvale/Zor TVX"
      mkdir -p "$tree/bin" "$other_shared"
      cp "$APP" "$tree/bin/" \
        && cp -r "${ZOR_TVX_SHARED_DATA:-$(dirname "$APP")/../share/Quenvale/Zor TVX}/." "$other_shared/" \
        || fail "run 5: could not copy the build for nobody"
      chmod -R a+rX "$tree"
      other_app="$tree/bin/$(basename "$APP")"
      echo "e2e: run 5: the account nobody cannot reach $APP: it runs a copy in $tree"
    fi
    chown -R nobody "$other"
    "${as_nobody[@]}" \
      env HOME="$other" XDG_DATA_HOME="$other/data" XDG_RUNTIME_DIR="$other/runtime" \
          ${other_shared:+ZOR_TVX_SHARED_DATA="$other_shared"} \
          JACK_DEFAULT_SERVER="zor-e2e-other-$$" "$other_app" >"$WORK/app-other.log" 2>&1 &
    OTHER_PID=$!
    local up=""
    for _ in $(seq 1 100); do
      [ -e "$other/data/Quenvale/Zor TVX/preferences.xml" ] && { up=1; break; }
      kill -0 "$OTHER_PID" 2>/dev/null || break
      sleep 0.1
    done
    sleep 1
    if [ -z "$up" ] || ! kill -0 "$OTHER_PID" 2>/dev/null; then
      fail "run 5: the application did not start under another account"
    fi
    kill -TERM "$OTHER_PID" 2>/dev/null
    wait "$OTHER_PID"; code=$?
    OTHER_PID=""
    [ "$code" -eq 0 ] || fail "run 5: the other account's instance exited with $code"
    [ -s "$other/data/Quenvale/Zor TVX/standalone.xml" ] || fail "run 5: the other account's instance saved nothing"
  else
    echo "e2e: run 5: not root, or no setpriv or nobody: the other-account start is not tried"
  fi

  kill -INT "$APP_PID"
  expect_exit 5 "on SIGINT"
  "$PROBE" check-settings "$SETTINGS" b 222 111 || fail "run 5: standalone.xml after SIGINT"
}

# Run 6: the first start on a full disk: a tmpfs smaller than the factory presets as the data
# home (a limit on the size of the process's files would also hit the JACK library's own
# files, shared with every JACK client of the account).
run_full_disk() {
  echo "e2e: run 6 (first start on a full disk, then with room)"
  local data="$WORK/full" factory
  factory="$(dirname "$APP")/../share/Quenvale/Zor TVX/factory-presets.db"
  [ -n "${ZOR_TVX_SHARED_DATA:-}" ] && factory="$ZOR_TVX_SHARED_DATA/factory-presets.db"
  local db="$data/Quenvale/Zor TVX/presets.db"
  mkdir -p "$data"
  if ! mount -t tmpfs -o size=40k,mode=700 zor-e2e-full "$data" 2>/dev/null; then
    echo "e2e: run 6: cannot mount a tmpfs here; the full-disk start is not tried"
    return
  fi
  FULL_MOUNT="$data"

  XDG_DATA_HOME="$data" "$APP" >"$WORK/app-6.log" 2>&1 &
  APP_PID=$!
  for _ in $(seq 1 100); do
    [ -e "$data/Quenvale/Zor TVX/preferences.xml" ] && break
    sleep 0.1
  done
  sleep 1
  kill -0 "$APP_PID" 2>/dev/null || fail "run 6: the application did not stay up on a full disk"
  kill -TERM "$APP_PID" 2>/dev/null
  expect_exit 6 "on SIGTERM (full disk)"
  if [ -e "$db" ] && [ "$(stat -c %s "$db")" -ne "$(stat -c %s "$factory")" ]; then
    fail "run 6: a partial presets.db ($(stat -c %s "$db") bytes) was left"
  fi
  ls -A "$data/Quenvale/Zor TVX" | grep -q partial && fail "run 6: a partial copy was left"
  grep -q "Failed restoring the user preset database" "$WORK/app-6.log" \
    || fail "run 6: the failed copy was not reported on stderr"

  mount -o remount,size=4m "$data" || fail "run 6: could not make room"
  XDG_DATA_HOME="$data" "$APP" >"$WORK/app-6b.log" 2>&1 &
  APP_PID=$!
  for _ in $(seq 1 100); do
    [ -e "$db" ] && break
    sleep 0.1
  done
  sleep 1
  kill -TERM "$APP_PID" 2>/dev/null
  expect_exit 6 "on SIGTERM"
  # The program opens its copy for writing, so only the size and the header are compared.
  [ -e "$db" ] && [ "$(stat -c %s "$db")" -eq "$(stat -c %s "$factory")" ] \
    && [ "$(head -c 15 "$db")" = "SQLite format 3" ] \
    || fail "run 6: the next start did not copy presets.db whole"
  grep -q "presets could not be opened\|Failed restoring" "$WORK/app-6b.log" \
    && fail "run 6: the next start still reports a problem with the presets"
  umount "$data" && FULL_MOUNT=""
}

"$PROBE" write-settings "$SETTINGS" a 123 77 || fail "writing the first settings"
run_app 1 a 123 77
run_app 2 a 123 77       # nothing written in between: all of it restored from run 1
"$PROBE" write-settings "$SETTINGS" b 310 205 || fail "writing the second settings"
run_app 3 b 310 205
run_signal
run_instances
run_full_disk

[ "$STATUS" -eq 0 ] && echo "e2e: passed"
exit "$STATUS"
