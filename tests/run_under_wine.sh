#!/usr/bin/env bash
# Runs one Windows program under Wine on a private virtual X display, with
# the prefix of scripts/wine-env.sh; CTest starts the Windows build's tests
# through it (CMAKE_CROSSCOMPILING_EMULATOR). Ends with the program's status.
set -euo pipefail
if [ "${1:-}" != --inner ]; then
    exec "$(dirname "$0")/../scripts/xvfb.sh" "$0" --inner "$@"
fi
shift
. "$(dirname "$0")/../scripts/wine-env.sh"
prepare_prefix
status=0
wine "$@" || status=$?
# A program that crashes early leaves no output of its own (Wine's messages
# are off, and what it had buffered is lost): say at least how it ended.
[ "$status" -eq 0 ] || echo "run_under_wine.sh: $1 ended with status $status" >&2
# Wine's own processes (its desktop) end a moment after the last program;
# they are waited for while their display is still there.
wineserver -w
exit "$status"
