#!/usr/bin/env bash
# The plug-ins in real hosts, run by ctest (label "plugins"):
#
#   e2e-plugins.sh <check> <VST3 bundle> <LV2 bundle> <LV2 URI> <zor_plugin_host>
#
# checks:
#   vst3_host, lv2_host      our host on JUCE's hosting: 25 parameters, the saved setting "a" set
#                            by automation, levels on the model's curve, host state saved and
#                            restored into a fresh instance with the same output, the editor
#                            opened under Xvfb (when there is one)
#   lv2_freewheel            our host in freewheel mode from the first run(), the setting "a" set
#                            by automation in that block: 20 renders equal, bit for bit, the render
#                            with the setting in place (as host state) before the first block
#   vst3_missing_data,       a copy of the bundle with no shared data beside it: the host survives
#   lv2_missing_data         and sees the failed-load processor
#   lv2_ttl                  the bundle's TTL files: the stepped parameters are enumerations
#                            with labelled steps, the switches toggled, the others plain ranges;
#                            no empty label and no link to the file itself ("<>")
#   lv2_lilv_tools           lv2info shows the ports and the 25 parameters and no author mail or
#                            home page; lv2apply runs the plug-in over WAV sines at its default
#                            setting, on the model's curve
#   lv2_jalv                 jalv on a private JACK dummy server with the state of setting "a"
#                            loaded (-l); zor_standalone_probe plays sines through it
#   vst3_session,            a host state saved by an older build (tests/plugins/sessions: setting
#   lv2_session              "a" set through the host parameters, the stepped ones off their
#                            steps) loads to the same values and the same sound as now
#   vst3_dialogs,            under Xvfb, our host shows the editor, a click in the plug-in's panel
#   lv2_dialogs              opens SAVE AS's name request (then, in a second run, the preset menu),
#                            the host closes the editor while it is open (it must close too),
#                            deletes the plug-in and unloads the module (none of it may be left)
# Exits 77 (skipped, with the reason) where a tool is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

CHECK="$1"; VST3="$2"; LV2="$3"; URI="$4"; HOST="$5"
PROBE="$(dirname "$HOST")/../e2e/zor_standalone_probe"
SESSIONS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/plugins/sessions" && pwd)"

skip() { echo "plugins: $*; skipping" >&2; exit 77; }
need() { for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done; }

WORK="$(mktemp -d /tmp/zor-plugins-XXXXXX)"
export HOME="$WORK/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_DATA_HOME"
unset ZOR_TVX_SHARED_DATA
JACKD_PID=""
JALV_PID=""

cleanup() {
  for pid in $JALV_PID $JACKD_PID; do
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  stop_xvfb
  for log in "$WORK"/*.log; do [ -e "$log" ] && { echo "---- $(basename "$log")"; cat "$log"; }; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# A copy of a bundle in a tree of its own, with no shared data beside it.
lonely_copy() {
  local kind="$1" bundle="$2"
  mkdir -p "$WORK/lonely/lib/$kind"
  cp -r "$bundle" "$WORK/lonely/lib/$kind/"
  echo "$WORK/lonely/lib/$kind/$(basename "$bundle")"
}

# The LV2 search path of every check: a folder holding only a link to the bundle under test, so
# that no host sees the machine's other LV2 plug-ins (or an installed copy of ours).
only_bundle() {
  mkdir -p "$WORK/lv2-path"
  ln -sfn "$1" "$WORK/lv2-path/$(basename "$1")"
  echo "$WORK/lv2-path"
}

sanitized() {
  [ "${ZOR_PLUGIN_TESTS_SANITIZED:-0}" = 1 ] && skip "Debian's tools cannot load a module built with a sanitizer"
}

case "$CHECK" in
  vst3_host)
    command -v Xvfb >/dev/null && start_xvfb
    "$HOST" check VST3 "$VST3" -
    ;;
  lv2_host)
    command -v Xvfb >/dev/null && start_xvfb
    "$HOST" check LV2 "$URI" "$(only_bundle "$LV2")"
    ;;
  vst3_session)
    "$HOST" session VST3 "$VST3" - "$SESSIONS/vst3-setting-a.state"
    ;;
  lv2_session)
    "$HOST" session LV2 "$URI" "$(only_bundle "$LV2")" "$SESSIONS/lv2-setting-a.state"
    ;;
  lv2_freewheel)
    "$HOST" freewheel LV2 "$URI" "$(only_bundle "$LV2")"
    ;;
  vst3_missing_data)
    "$HOST" failed VST3 "$(lonely_copy vst3 "$VST3")" -
    ;;
  lv2_missing_data)
    copy="$(lonely_copy lv2 "$LV2")"
    "$HOST" failed LV2 "$URI" "$(dirname "$copy")"
    ;;
  lv2_ttl)
    manifest="$LV2/manifest.ttl"; dsp="$LV2/dsp.ttl"
    [ -f "$manifest" ] && [ -f "$dsp" ] || { echo "plugins: no TTL files in $LV2" >&2; exit 1; }
    status=0
    if grep -n 'rdfs:label ""' "$manifest" "$dsp"; then echo "plugins: an empty label in the TTL" >&2; status=1; fi
    if grep -n '<>' "$manifest" "$dsp"; then echo "plugins: a link to the TTL file itself" >&2; status=1; fi
    # One parameter's statement: a paragraph of dsp.ttl.
    statement() { awk -v subject="plug:ga$1" 'BEGIN { RS = "" } $1 == subject' "$dsp"; }
    for id in power mid_power tvx_power hpf_lpf_power; do
      text="$(statement "$id")"
      { echo "$text" | grep -q 'lv2:enumeration' && echo "$text" | grep -q 'lv2:toggled' \
        && [ "$(echo "$text" | grep -o 'rdfs:label "[^"]*"' | tr '\n' ' ')" = "$(echo "$text" | grep -o 'rdfs:label "[^"]*"' | head -1) rdfs:label \"Off\" rdfs:label \"On\" " ]; } \
        || { echo "plugins: ga$id is no switch with the steps Off and On:"; echo "$text"; status=1; }
    done
    for id in mid_peak1_freq mid_dip_freq mid_peak2_freq tvx_low_freq tvx_high_freq tvx_atten_sel high_cut low_cut; do
      text="$(statement "$id")"
      { echo "$text" | grep -q 'lv2:enumeration' && ! echo "$text" | grep -q 'lv2:toggled' \
        && [ "$(echo "$text" | grep -c 'rdf:value')" -ge 3 ]; } || { echo "plugins: ga$id is not stepped:"; echo "$text"; status=1; }
    done
    for id in in_level out_level clip_level mid_level mid_peak1_boost mid_dip_atten mid_peak2_boost tvx_level \
              tvx_low_boost tvx_low_atten tvx_bandwidth tvx_high_boost tvx_high_atten; do
      text="$(statement "$id")"
      { echo "$text" | grep -q 'lv2:maximum' && ! echo "$text" | grep -q 'lv2:scalePoint\|lv2:portProperty'; } \
        || { echo "plugins: ga$id is not a plain range:"; echo "$text"; status=1; }
    done
    # The steps of Low Freq, in order, each at its normalised value.
    steps="$(statement tvx_low_freq | grep -o 'rdfs:label "[^"]*"\|rdf:value [0-9.]*' | tr '\n' ' ')"
    [ "$steps" = 'rdfs:label "Low Freq" rdfs:label "20" rdf:value 0 rdfs:label "30" rdf:value 0.333333 rdfs:label "60" rdf:value 0.666667 rdfs:label "100" rdf:value 1 ' ] \
      || { echo "plugins: the steps of Low Freq are $steps" >&2; status=1; }
    [ $status = 0 ] && echo "lv2 TTL: 8 stepped parameters, 4 switches, 13 ranges; no empty label, no link to itself"
    exit $status
    ;;
  lv2_lilv_tools)
    need lv2info lv2apply
    sanitized
    export LV2_PATH="$(only_bundle "$LV2")"
    lv2info "$URI" >"$WORK/lv2info.txt" 2>&1 || { cat "$WORK/lv2info.txt"; echo "plugins: lv2info failed" >&2; exit 1; }
    status=0
    for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 latency; do
      grep -q "Symbol: *$symbol\$" "$WORK/lv2info.txt" || { echo "plugins: lv2info shows no port $symbol" >&2; status=1; }
    done
    if grep -n 'Author \(Email\|Homepage\)' "$WORK/lv2info.txt"; then
      echo "plugins: lv2info shows an author mail or home page, which the plug-in does not have" >&2; status=1
    fi
    lv2info -p "$WORK/description.ttl" "$URI" >/dev/null 2>&1
    for id in power in_level out_level clip_level mid_power mid_level mid_peak1_freq mid_peak1_boost mid_dip_freq \
              mid_dip_atten mid_peak2_freq mid_peak2_boost tvx_power tvx_level tvx_low_boost tvx_low_atten tvx_low_freq \
              tvx_bandwidth tvx_high_boost tvx_high_atten tvx_high_freq tvx_atten_sel hpf_lpf_power high_cut low_cut; do
      grep -q "<$URI:ga$id>" "$WORK/description.ttl" || { echo "plugins: lv2info lists no parameter ga$id" >&2; status=1; }
    done
    echo "lv2info: ports and $(grep -o "<$URI:ga[a-z0-9_]*>" "$WORK/description.ttl" | sort -u | wc -l) parameters"
    for frequency in 200 1000 5000; do
      "$HOST" sine-wav "$WORK/in.wav" "$frequency" 1.0 || exit 1
      if ! lv2apply -i "$WORK/in.wav" -o "$WORK/out.wav" "$URI" >"$WORK/lv2apply.txt" 2>&1; then
        # lilv 0.24's lv2apply runs only plug-ins whose ports are all audio or control ports;
        # JUCE's LV2 wrapper has an atom port for its parameters and state.
        if grep -q "has unsupported type" "$WORK/lv2apply.txt"; then
          echo "plugins: this lv2apply cannot run plug-ins with atom ports ($(cat "$WORK/lv2apply.txt")); the offline pass over WAV is not checked"
          break
        fi
        cat "$WORK/lv2apply.txt"; echo "plugins: lv2apply failed" >&2; exit 1
      fi
      "$HOST" wav-level "$WORK/in.wav" "$WORK/out.wav" "$frequency" default || status=1
    done
    exit $status
    ;;
  lv2_jalv)
    need jalv jackd jack_lsp
    sanitized
    [ -x "$PROBE" ] || skip "zor_standalone_probe is not built"
    export LV2_PATH="$(only_bundle "$LV2")"
    export JACK_DEFAULT_SERVER="zor-plugins-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$WORK/jackd.log" 2>&1 &
    JACKD_PID=$!
    for _ in $(seq 1 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
    jack_lsp >/dev/null 2>&1 || { echo "plugins: the JACK server did not start" >&2; exit 1; }
    "$HOST" lv2-state "$WORK/state" "$URI" a || exit 1
    # jalv reads commands from its standard input and stops at its end: a FIFO held open here.
    mkfifo "$WORK/jalv-input"
    exec 3<>"$WORK/jalv-input"
    jalv -n zor-jalv -x -l "$WORK/state" "$URI" <"$WORK/jalv-input" >"$WORK/jalv.log" 2>&1 &
    JALV_PID=$!
    "$PROBE" measure a zor-jalv:audio_in_1 zor-jalv:audio_in_2 zor-jalv:audio_out_1 zor-jalv:audio_out_2
    status=$?
    kill -0 "$JALV_PID" 2>/dev/null || { echo "plugins: jalv is gone" >&2; status=1; }
    exit $status
    ;;
  vst3_dialogs|lv2_dialogs)
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    start_xvfb || skip "Xvfb did not start"
    status=0
    for round in save-as preset-menu; do
      if [ "$CHECK" = vst3_dialogs ]; then
        "$HOST" dialog VST3 "$VST3" - "$round"
      else
        "$HOST" dialog LV2 "$URI" "$(only_bundle "$LV2")" "$round"
      fi
      result=$?
      [ "$result" = 77 ] && exit 77
      [ "$result" = 0 ] || status=1
    done
    exit $status
    ;;
  *)
    echo "plugins: unknown check $CHECK" >&2
    exit 2
    ;;
esac
