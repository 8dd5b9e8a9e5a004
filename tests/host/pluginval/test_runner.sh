#!/usr/bin/env bash
# The pluginval runner gives a second run only to a crash in the host's own embedded-window frame, and never
# passes a crash elsewhere. A stand-in binary plays pluginval.
#
#   test_runner.sh RUNNER STAND_IN WORK
set -euo pipefail
runner=$1 standIn=$2 work=$3

rm -rf "$work" && mkdir -p "$work/bundle"
echo "$standIn" > "$work/path.txt"
failures=0

# mode, the exit status the runner must give, and whether it must have run a second time
while read -r mode expected second; do
    rm -f "$work/marker"
    status=0
    FAKE_VALIDATOR_MODE=$mode FAKE_VALIDATOR_MARKER="$work/marker" \
        bash "$runner" run "$work/path.txt" "$work/bundle" "$work/run-$mode" >"$work/$mode.log" 2>&1 || status=$?
    # the retry needs gdb's backtrace; where the runner found that gdb may not trace, it has no retry to test
    if grep -q "gdb cannot trace here" "$work/$mode.log"; then
        echo "the runner found that gdb cannot trace here: skipped"
        exit 77
    fi
    ranAgain=no
    grep -q "validating once more" "$work/$mode.log" && ranAgain=yes
    if [ "$status" -ne "$expected" ] || [ "$ranAgain" != "$second" ]; then
        echo "FAIL $mode: exit $status (expected $expected), second run: $ranAgain (expected $second)"
        cat "$work/$mode.log"
        failures=$((failures + 1))
    else
        echo "ok   $mode: exit $status, second run: $ranAgain"
    fi
done <<'CASES'
pass 0 no
host-once 0 yes
host-always 1 yes
plugin 1 no
CASES

exit "$failures"
