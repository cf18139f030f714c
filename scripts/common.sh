# Shared settings of the build scripts (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# ccache across clones: juce_core uses __DATE__, and paths differ between checkouts.
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

# configure_and_build <build-dir> [cmake options...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$JOBS"
}

# start_xvfb: gives the tests a private X display, whatever DISPLAY was. Xvfb picks a free
# display number itself (-displayfd) and tells it, so scripts started side by side (ctest runs
# several) never share or take over one another's display. The screen is 1600x1200x24 unless
# XVFB_SCREEN names another.
start_xvfb() {
  local fifo n
  fifo="$(mktemp -u /tmp/zor-xvfb-XXXXXX)"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1600x1200x24}" -nolisten tcp 3>"$fifo" >/tmp/zor-xvfb-$$.log 2>&1 &
  XVFB_PID=$!
  n="$(timeout 10 head -n 1 "$fifo" || true)"
  rm -f "$fifo"
  if [ -z "$n" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":${n}"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${n}" ] && return 0
    sleep 0.1
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
