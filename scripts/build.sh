#!/usr/bin/env bash
# Builds the tree: scripts/build.sh [Debug|Release|RelWithDebInfo] [extra cmake options...]
# The build goes to build/<type lowercased>.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TYPE="${1:-RelWithDebInfo}"; shift || true
configure_and_build "$ROOT/build/$(echo "$TYPE" | tr '[:upper:]' '[:lower:]')" -DCMAKE_BUILD_TYPE="$TYPE" "$@"
