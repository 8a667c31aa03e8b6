#!/usr/bin/env bash
# What the Ardour test does with a session runner that died by a signal: only
# Ardour's own crash is ever forgiven, and only a crash after the phase wrote
# everything keeps its outputs.
# Usage: crash_verdict_test.sh FIXTURE FIXTURE_LIBRARY CRASH_REPORT (see CMakeLists.txt)
set -u
. "$(dirname "$0")/crash_verdict.sh"
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
failures=0
ulimit -c 0

verdict_is() { # verdict, mode: of the log as it stands
    local got
    got=$(crash_verdict "$log" "$2")
    [ "$got" = "$1" ] || { echo "FAIL: expected $1, got $got from:"; sed 's/^/  /' "$log"; failures=$((failures + 1)); }
}

expect() { # verdict, mode, log lines...
    local want=$1 mode=$2
    shift 2
    printf '%s\n' "$@" >"$log"
    verdict_is "$want" "$mode"
}

# A real crash, caught by the reporter preloaded as in Ardour's session runner.
crash() { # fixture, where, reporter, library
    LD_PRELOAD=$3 timeout -k 5 30 "$1" "$2" ${4:+"$4"} >"$log" 2>&1
    local rc=$?
    [ $rc -gt 128 ] && [ $rc -lt 192 ] || { echo "FAIL: the fixture did not die by a signal (exit $rc)"; failures=$((failures + 1)); }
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

[ $# -eq 3 ] || { echo "usage: $0 FIXTURE FIXTURE_LIBRARY CRASH_REPORT"; exit 2; }
crash "$1" inside "$3" "$2"
verdict_is inside create
crash "$1" outside "$3"
verdict_is written create

[ $failures -eq 0 ] && echo "PASS: crash verdicts"
exit $((failures > 0))
