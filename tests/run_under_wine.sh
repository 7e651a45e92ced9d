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
# A test program that could not make a single window ends with status 75
# (tests/DesktopCheck.h): Wine's desktop process did not start in that
# session. The program runs again in a new session, at most twice more.
for attempt in 1 2 3; do
    status=0
    wine "$@" || status=$?
    # Wine's own processes (its desktop) end a moment after the last
    # program; they are waited for while their display is still there.
    wineserver -w
    [ "$status" -eq 75 ] && [ "$attempt" -lt 3 ] || break
    echo "run_under_wine.sh: $1 found no desktop in Wine (attempt $attempt); starting Wine again" >&2
done
# A program that crashes early leaves no output of its own (Wine's messages
# are off, and what it had buffered is lost): say at least how it ended.
[ "$status" -eq 0 ] || echo "run_under_wine.sh: $1 ended with status $status" >&2
exit "$status"
