#!/usr/bin/env bash
# A start on a really full disk (a small tmpfs in a mount namespace of its own, where mounting
# is allowed) with the user's own, intact "presets.db": the file must stay byte for byte,
# nothing may be set aside, the start must say that the disk is full, and the next start with
# room again must have every preset of the user. The save helper (tests/crash/SaveKillHelper.cpp)
# does the starts and the saves through the product's core.
#
# usage: full-disk-start-test.sh <zor_save_kill_helper> <shared data folder>
# Exit status 77 (a skipped test) where a tmpfs cannot be mounted, with the reason.
set -u

helper=$1
shared=$2

if [ "${ZOR_IN_MOUNT_NAMESPACE:-}" != 1 ]; then
  if ! command -v unshare >/dev/null || ! unshare -m true 2>/dev/null; then
    echo "SKIPPED: no mount namespace can be made here (unshare -m refused); the SQLite shim tests cover a full disk"
    exit 77
  fi
  exec env ZOR_IN_MOUNT_NAMESPACE=1 unshare -m bash "$0" "$@"
fi

home=$(mktemp -d)
trap 'umount "$home/data" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/data"

if ! mount -t tmpfs -o size=1m,mode=0755 zor-full-disk "$home/data" 2>/dev/null; then
  echo "SKIPPED: a tmpfs cannot be mounted here; the SQLite shim tests cover a full disk"
  exit 77
fi

export HOME="$home" XDG_DATA_HOME="$home/data" ZOR_TVX_SHARED_DATA="$shared"
unset DISPLAY
cd "$home" || exit 1
folder="$XDG_DATA_HOME/Quenvale/Zor TVX"

fail() {
  echo "$1"
  cat "$home"/*.out 2>/dev/null
  ls -la "$folder"
  df -k "$XDG_DATA_HOME"
  exit 1
}

# The user's own presets, saved as the program saves them.
"$helper" share Mine 20 mine.list >save.out 2>&1 || fail "the presets could not be saved"
cp "$folder/presets.db" "$home/presets.before"

# Fill the disk to the last block.
dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=4k 2>/dev/null
dd if=/dev/zero of="$XDG_DATA_HOME/filler-tail" bs=1 2>/dev/null

"$helper" start >full.out 2>&1
status=$?

if ((status == 0)); then
  fail "the start on a full disk opened the user database for writing"
fi

grep -q "database or disk is full" full.out || fail "the start on a full disk did not say that the disk is full"
cmp -s "$folder/presets.db" "$home/presets.before" || fail "the user database changed on the full disk"
ls "$folder" | grep -q 'damaged' && fail "the user database was set aside"

# Room again: every preset is there.
rm -f "$XDG_DATA_HOME/filler" "$XDG_DATA_HOME/filler-tail"
"$helper" verify Mine mine.list >verify.out 2>&1 || fail "not every preset is there after the full disk"
echo "full disk: the start said \"$(grep -o 'database or disk is full' full.out | head -1)\", presets.db stayed byte for byte, $(grep -o '^ok: .*' verify.out)"
