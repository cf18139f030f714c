#!/usr/bin/env bash
# Two processes of one user on one preset database (the plug-in in a host and the standalone
# program): each saves presets through the core (tests/crash/SaveKillHelper.cpp, "share")
# while the other saves, and further processes start beside them all the while. Every start
# must find the user presets; every save goes through or is refused as busy, with the message
# that says so, and never empties the lists; afterwards every save that went through is in
# the database with its content.
#
# usage: shared-database-test.sh <zor_save_kill_helper> <shared data folder> [saves each, default 200]
set -u

helper=$1
shared=$2
saves=${3:-200}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" ZOR_TVX_SHARED_DATA="$shared"
unset DISPLAY
cd "$home" || exit 1

problems='^FAIL|AddressSanitizer|runtime error:|JUCE Assertion|Leaked objects'

fail() {
  echo "$1"
  for f in "$home"/*.out; do
    echo "--- $(basename "$f")"
    cat "$f"
  done
  ls -la "$XDG_DATA_HOME/Quenvale/Zor TVX"
  exit 1
}

# The first start makes the user database (a copy of the factory presets).
"$helper" start >first.out 2>&1 || fail "the first start failed"

started=$(date +%s%N)
"$helper" share A "$saves" a.list >a.out 2>&1 &
a=$!

for ((wait = 0; wait < 4000; wait++)); do
  grep -q '^ready' a.out && break
  kill -0 "$a" 2>/dev/null || break
  sleep 0.005
done

# This one starts while A saves.
"$helper" share B "$saves" b.list >b.out 2>&1 &
b=$!

starts=0
while kill -0 "$a" 2>/dev/null || kill -0 "$b" 2>/dev/null; do
  if ! "$helper" start >start.out 2>&1 || grep -qE "$problems" start.out; then
    fail "a start beside the two saving processes failed"
  fi
  starts=$((starts + 1))
done

wait "$a"
status_a=$?
wait "$b"
status_b=$?

if ((status_a != 0 || status_b != 0)) || grep -qE "$problems" a.out b.out; then
  fail "a saving process failed (status $status_a and $status_b)"
fi

for tag in A B; do
  list=$(echo "$tag" | tr AB ab).list
  "$helper" verify "$tag" "$list" >verify.out 2>&1 || fail "not every saved preset of $tag is there"
  grep -qE "$problems" verify.out && fail "the check of $tag reported a problem"
done

elapsed_ms=$((($(date +%s%N) - started) / 1000000))
echo "shared database: A $(grep '^done' a.out), B $(grep '^done' b.out); $starts starts beside them;" \
     "every saved preset is there (${elapsed_ms} ms)"
