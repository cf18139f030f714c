#!/usr/bin/env bash
# Checks that the program's libraries depend one way only: each library may link libraries of
# its own floor or of lower floors, never one of a higher floor, and no links go round in a
# circle. The graph is the one CMake itself builds (cmake --graphviz).
#
#     scripts/check-floors.sh [build dir]
#
# With a build dir, its configuration is read (and re-run there with --graphviz); without one,
# the tree is configured into a temporary folder. Exit status 0: the links keep to the floors.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The floors, lowest first: one line a floor, the libraries on it. Every library of the
# program is on exactly one floor (headers the build generates sit with JUCE at the bottom);
# tools' and tests' libraries sit above them all.
FLOORS=(
  "zor_juce zor_skin_archive_digest"
  "zor_dsp zor_models zor_framework_base zor_framework_model zor_framework_realtime zor_framework_assets"
  "zor_widgets zor_widgets_box zor_box_descriptors"
  "zor_update"
  "zor_presets"
  "zor_plugin_core"
  "zor_editor zor_standalone"
  "zor_presets_panel"
  "zor_product"
  "zor_ui"
  "zor_plugin"
)
# Libraries of the tools and the tests: above the program, checked only for cycles.
ABOVE_ALL="zor_test_support zor_test_support_plain zor_fuzz_support zor_correction_fit
           zor_model_render zor_typeface_stream zor_impulse_response_tools zor_tape_noise_tools"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ $# -ge 1 ]; then
  build="$(cd "$1" && pwd)"
  cmake -S "$ROOT" -B "$build" --graphviz="$work/deps.dot" >/dev/null
else
  cmake -S "$ROOT" -B "$work/build" -G Ninja -DZOR_BUILD_BENCH=OFF --graphviz="$work/deps.dot" >/dev/null
fi

# Node names and kinds, then the edges between libraries (static, interface, object, shared).
awk -v floors="$(printf '%s\n' "${FLOORS[@]}")" -v above="$ABOVE_ALL" '
  BEGIN {
    n = split (floors, lines, "\n")
    for (i = 1; i <= n; ++i) {
      m = split (lines[i], names, " ")
      for (j = 1; j <= m; ++j) { if (names[j] in floor) { print "twice on the floors: " names[j]; bad = 1 } floor[names[j]] = i }
    }
    top = n + 1
    m = split (above, names, " ")
    for (j = 1; j <= m; ++j) { if (names[j] in floor) { print "twice on the floors: " names[j]; bad = 1 } floor[names[j]] = top }
  }
  /^ *"node[0-9]+" \[ label = / {
    id = $1; gsub (/"/, "", id)
    match ($0, /label = "[^"]*"/); label = substr ($0, RSTART + 9, RLENGTH - 10)
    match ($0, /shape = [a-z]+/); shape = substr ($0, RSTART + 8, RLENGTH - 8)
    name[id] = label
    library[id] = (shape == "octagon" || shape == "pentagon" || shape == "hexagon" || shape == "doubleoctagon")
  }
  /^ *"node[0-9]+" -> "node[0-9]+"/ {
    from = $1; to = $3; gsub (/"/, "", from); gsub (/"/, "", to)
    if (library[from] && library[to] && name[from] ~ /^zor_/ && name[to] ~ /^zor_/) {
      edge[name[from] " " name[to]] = 1
      out[name[from]] = out[name[from]] " " name[to]
    }
  }
  END {
    for (id in name) {
      if (! library[id] || name[id] !~ /^zor_/) continue
      if (! (name[id] in floor)) { print "on no floor: " name[id] " (add it to FLOORS in scripts/check-floors.sh)"; bad = 1 }
    }
    for (e in edge) {
      split (e, ends, " ")
      if ((ends[1] in floor) && (ends[2] in floor) && floor[ends[2]] > floor[ends[1]]) {
        print "links upwards: " ends[1] " (floor " floor[ends[1]] ") -> " ends[2] " (floor " floor[ends[2]] ")"
        bad = 1
      }
    }
    # A cycle: a depth-first walk that meets a library still on its path.
    for (v in out) state[v] = 0
    for (v in out) if (state[v] == 0 && walk(v)) { bad = 1; break }
    if (! bad) print "floors: every link goes to the same floor or lower, no cycle"
    exit bad
  }
  function walk (v,    k, m, next_, found) {
    state[v] = 1
    m = split (out[v], next_, " ")
    for (k = 1; k <= m; ++k) {
      if (state[next_[k]] == 1) { print "cycle through: " v " -> " next_[k]; return 1 }
      if (state[next_[k]] == 0 && walk(next_[k])) return 1
    }
    state[v] = 2
    return 0
  }
' "$work/deps.dot"
