#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it. Without an X display the
# application is started on a private Xvfb display, and this script says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/install-deps.sh"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DZOR_JUCE_ASSERTIONS=OFF \
    -DZOR_BUILD_TESTS=OFF -DZOR_BUILD_BENCH=OFF

APP="$ROOT/build/release/bin/ZorTVX"
if [ ! -x "$APP" ]; then
  echo "run-app: the build finished, but the application is not part of this tree yet." >&2
  exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run-app: no X display; starting the application on a private Xvfb display." >&2
  trap stop_xvfb EXIT
  start_xvfb
fi
exec "$APP" "$@"
