#!/bin/sh
# Runs one test program on a private virtual X display (scripts/xvfb.sh,
# which keeps the server up between the programs a test starts and stops).
# --session-bus also gives it a private D-Bus session, on which the desktop's
# accessibility bus is started for programs that ask for it.
# QUILLON_LOOKUP_GUARD, when set, is preloaded into the test program only.
xvfb="$(dirname "$0")/../scripts/xvfb.sh"
if [ -n "${QUILLON_LOOKUP_GUARD:-}" ]; then
    guard="env LD_PRELOAD=$QUILLON_LOOKUP_GUARD${LD_PRELOAD:+:$LD_PRELOAD}"
else
    guard=""
fi
if [ "${1:-}" = "--session-bus" ]; then
    shift
    exec dbus-run-session -- "$xvfb" $guard "$@"
fi
exec "$xvfb" $guard "$@"
