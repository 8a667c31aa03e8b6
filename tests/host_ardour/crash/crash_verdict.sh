# Sourced by run_ardour_test.sh: what a session runner that died by a signal
# leaves the test to do, from its log (the phase's own lines and the report
# the preloaded CrashReport printed).
#   crash_verdict LOG MODE  prints one of
#     inside   a frame of Tambrell.so on the crashing stack: the plug-in's fault
#     unknown  no complete report: nothing shows whose crash it was
#     written  Ardour's own crash after "PHASE MODE WRITTEN": the outputs stand
#     retry    Ardour's own crash before that: run the phase again
crash_verdict() { # log, mode
    local report
    report=$(sed -n '/^CRASH signal/,/^CRASH END/p' "$1")
    if [ -z "$report" ] || ! grep -q '^CRASH END' <<<"$report"; then
        echo unknown
    elif grep -q '^FRAME [^ ]*/Tambrell\.so ' <<<"$report"; then
        echo inside
    elif grep -q "^PHASE $2 WRITTEN\$" "$1"; then
        echo written
    else
        echo retry
    fi
}
