#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Idempotent: packages already present are skipped by apt.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache git
  juce-modules-source libsqlite3-dev libexpat1-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
  libasound2-dev libjack-jackd2-dev jackd2
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
  xvfb xauth x11-utils fonts-dejavu-core fonts-dejavu-extra
  # xdg-open: the application opens web pages, the manual and folders with it.
  xdg-utils
  # groff typesets the user manual (PDF device, ms macros); poppler-utils lets the tests read it.
  groff poppler-utils
  lilv-utils jalv desktop-file-utils
  # scripts/bench-instructions.sh: instruction counts under callgrind, its JSON read with jq.
  valgrind jq
  # The plug-in dialog rounds click in the plug-in's window through the X server's XTEST.
  libxtst-dev
  # A program that does not quit in the end-to-end test gets its threads' stacks printed.
  gdb
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime scheduling; answer no.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
