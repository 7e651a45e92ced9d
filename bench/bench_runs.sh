# shellcheck shell=bash disable=SC2034 # status and modes are read by the scripts that source this
# Sourced by the benchmark scripts: where the built programs are, and how
# one of them runs under Xvfb, with or without an accessibility client.
# Sets: here, build, modes (from a leading --with-screen-reader: without a
# client, with one listening, with one querying the tree; or only one of the
# two with --with-screen-reader=listening or =querying), status.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$here/build}
status=0
modes=(plain)
case ${1:-} in
--with-screen-reader) modes=(plain screen-reader querying) ;;
--with-screen-reader=listening) modes=(plain screen-reader) ;;
--with-screen-reader=querying) modes=(plain querying) ;;
esac

# Whether the caller's first argument was the option, to shift it away.
screen_reader_option() { [ "${#modes[@]}" -gt 1 ]; }

need() {
    for f in "$@"; do
        [ -x "$build/bench/$f" ] || { echo "missing $build/bench/$f: build the tree first" >&2; exit 1; }
    done
}

# Also says how busy the machine was: on a shared machine, other work takes
# turns on the cores and shows up in the stalls.
heading() {
    local load
    load=$(cut -d ' ' -f 1-3 /proc/loadavg)
    case $1 in
    plain) echo "== without a screen reader (load average $load, $(nproc) cores)" ;;
    screen-reader) echo "== with a screen reader listening on the accessibility bus (load average $load, $(nproc) cores)" ;;
    *) echo "== with a client querying the accessible tree every 50 ms (load average $load, $(nproc) cores)" ;;
    esac
}

# run_bench MODE PROGRAM [ARG ...]: one run of build/bench/PROGRAM; a run
# that fails (lost bytes, say) makes the script's status 1.
run_bench() {
    local mode=$1 program=$2
    shift 2
    local xvfb=("$here/scripts/xvfb.sh")
    if [ "$mode" = screen-reader ]; then
        "$here/bench/with_screen_reader.sh" "${xvfb[@]}" "$build/bench/$program" "$@" || status=1
    elif [ "$mode" = querying ]; then
        "$here/bench/with_screen_reader.sh" --querying "${xvfb[@]}" "$build/bench/$program" "$@" || status=1
    else
        "${xvfb[@]}" "$build/bench/$program" "$@" || status=1
    fi
}
