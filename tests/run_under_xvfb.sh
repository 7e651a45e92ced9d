#!/bin/sh
# Runs one test program on a private virtual X display. exec, so that the
# test runner's timeout reaches the test process itself. -noreset keeps the
# server up between the programs a test starts and stops.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
