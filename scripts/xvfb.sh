#!/usr/bin/env bash
# Runs a command on a private virtual X display (Xvfb, 1280x1024, no TCP)
# and ends with the command's status.
#
# The server picks a free display number itself (-displayfd) and says which
# once it takes connections, so any number of these may start at the same
# moment, as the Linux suite and the Windows job do in CI. (xvfb-run -a
# guesses a free number from the lock files instead, and two runs starting
# together can guess the same one; the second then fails to start.)
# Usage: scripts/xvfb.sh COMMAND [ARGUMENT]...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENT]..." >&2; exit 2; }

work=$(mktemp -d)
xvfb=
stop_server() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_server EXIT

# -noreset keeps the server up between the programs a command starts and stops.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
# A minute at most, for a machine under heavy load.
for _ in $(seq 1200); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        cat "$work/xvfb.err" >&2
        echo "xvfb.sh: Xvfb ended without starting" >&2
        exit 1
    fi
    sleep 0.05
done
display=$(head -n 1 "$work/display")
if [ -z "$display" ]; then
    cat "$work/xvfb.err" >&2
    echo "xvfb.sh: Xvfb did not start within a minute" >&2
    exit 1
fi

# Local clients need no cookie on this server; one from the user's own
# display would only be refused.
export DISPLAY=":$display"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
