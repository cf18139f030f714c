#!/usr/bin/env bash
# Installs what is needed, builds the application (Release, into build/release) and starts it.
# Without an X display the application is started under xvfb-run on a virtual display, and
# this script says so. Arguments are passed to the application.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/install-deps.sh"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DZOR_JUCE_ASSERTIONS=OFF \
    -DZOR_BUILD_TESTS=OFF -DZOR_BUILD_BENCH=OFF

APP="$ROOT/build/release/bin/ZorTVX"
if [ ! -x "$APP" ]; then
  echo "run-app: the build finished, but the application is not part of this tree yet." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run-app: no X display (DISPLAY is not set): starting the application under xvfb-run" \
       "on a virtual display, where it runs unseen until it is stopped (Ctrl+C)." >&2
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$APP" "$@"
fi
exec "$APP" "$@"
