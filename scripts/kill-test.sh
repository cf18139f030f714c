#!/usr/bin/env bash
# Kill test of the save code: starts the product's save helper (tests/crash/SaveKillHelper.cpp)
# again and again in one private data home, kills it (SIGKILL) at a random moment, mostly while
# it saves and sometimes during its start-up, and lets the next start judge what the kill left:
# the database intact, every preset's name matching its content, every file whole, no
# temporary file left. Every 50th round starts without a user database, so that kills also
# land in the first start's copy of the factory presets.
#
# usage: kill-test.sh <zor_save_kill_helper> <shared data folder> [kills, default 250]
set -u

helper=$1
shared=$2
kills=${3:-250}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" ZOR_TVX_SHARED_DATA="$shared"
unset DISPLAY
user_folder="$XDG_DATA_HOME/Quenvale/Zor TVX"
out="$home/helper.out"

random_sleep_ms() { # 0 .. $1 - 1 milliseconds
  sleep "0.$(printf '%03d' $((RANDOM % $1)))"
}

started=$(date +%s%N)
during_startup=0

for ((round = 1; round <= kills; round++)); do
  if ((round % 50 == 0)); then
    rm -f "$user_folder/presets.db" "$user_folder/presets.db-journal"
  fi

  "$helper" save >"$out" 2>&1 &
  pid=$!

  if ((RANDOM % 5 == 0)); then
    during_startup=$((during_startup + 1))
    random_sleep_ms 80
  else
    for ((wait = 0; wait < 4000; wait++)); do
      grep -q '^ready' "$out" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.005
    done
    random_sleep_ms 60
  fi

  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?

  # Only our kill may end the helper (status 128 + 9); a check that failed, a crash or a
  # sanitizer report ends it earlier.
  if ((status != 137)) || grep -qE '^FAIL|AddressSanitizer|runtime error:|JUCE Assertion' "$out"; then
    echo "after kill $((round - 1)), the helper ended with status $status:"
    cat "$out"
    ls -la "$user_folder"
    exit 1
  fi
done

if ! "$helper" check >"$out" 2>&1 || ! grep -q '^ok' "$out"; then
  echo "after kill $kills: $(cat "$out")"
  ls -la "$user_folder"
  exit 1
fi

elapsed_ms=$((($(date +%s%N) - started) / 1000000))
echo "kill test: $kills kills ($during_startup during start-up), every start found the files sound (${elapsed_ms} ms)"
