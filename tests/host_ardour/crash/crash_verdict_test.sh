#!/usr/bin/env bash
# What the Ardour test does with a session runner that died by a signal: only
# Ardour's own crash is ever forgiven, and only a crash after the phase wrote
# everything keeps its outputs.
set -u
. "$(dirname "$0")/crash_verdict.sh"
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
failures=0

expect() { # verdict, mode, log lines...
    local want=$1 mode=$2 got
    shift 2
    printf '%s\n' "$@" >"$log"
    got=$(crash_verdict "$log" "$mode")
    [ "$got" = "$want" ] || { echo "FAIL: expected $want, got $got from:"; printf '  %s\n' "$@"; failures=$((failures + 1)); }
}

ardour=(
    "CRASH signal 6" "FRAME /lib/x86_64-linux-gnu/libc.so.6 abort"
    "FRAME /usr/lib/ardour7/libardour.so.7 _ZN6ARDOUR7SessionD1Ev" "CRASH END")
tambrell=(
    "CRASH signal 11" "FRAME /usr/lib/ardour7/libardour.so.7 ?"
    "FRAME /tmp/prefix/lib/lxvst/Tambrell/Tambrell.so ?" "CRASH END")

expect retry create "PLAYED chain_empty.wav" "${ardour[@]}"
expect written create "PLAYED chain_empty.wav" "PHASE create WRITTEN" "${ardour[@]}"
# Another phase's line, or a crash of the plug-in after writing, never counts.
expect retry reload "PHASE create WRITTEN" "${ardour[@]}"
expect inside reload "PHASE reload WRITTEN" "${tambrell[@]}"
expect inside create "${tambrell[@]}"
# A library merely named like it is someone else's.
expect retry create "CRASH signal 11" "FRAME /usr/lib/vst/NotTambrell.so ?" "CRASH END"
# No report, or one cut short (the reporter itself died): nothing to go by.
expect unknown create "PHASE create WRITTEN"
expect unknown create "PHASE create WRITTEN" "${ardour[@]:0:3}"

[ $failures -eq 0 ] && echo "PASS: crash verdicts"
exit $((failures > 0))
