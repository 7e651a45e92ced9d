#!/usr/bin/env bash
# The console program's server role over TLS beside the same over TCP, in
# one run, on 127.0.0.1.
# 1. A flood: quillon-cli --listen [--tls], standard output to a file,
#    log_messages.txt beside it, takes MB megabytes of the flood's pattern
#    from one sender (bench/stream_peer.cpp: send, or send-tls with the TLS
#    close at the end) that waits for the receiver to close the connection.
#    Reported: MB/s until then, peak resident memory (/usr/bin/time -v),
#    whether log_messages.txt holds every byte in order; then TLS / TCP for
#    the round (target: at least 0.8).
# 2. Handshakes a second: N TLS connections one after another, each a new
#    session, to quillon-cli --listen --tls and to openssl s_server with the
#    same certificate and key (the one quillon-cli made for this host).
# The TLS pair is made in a temporary configuration folder. With
# --with-screen-reader the whole runs again with a screen reader listening
# on a desktop's accessibility bus (bench/with_screen_reader.sh); the console
# program has no window, so only the machine's load differs.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and openssl.
# Usage: bench/tls_flood.sh [--with-screen-reader] [MB] [ROUNDS] [HANDSHAKES]
#   (default 300 3 500)
# Exits non-zero when a run lost or reordered bytes or a handshake failed.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then
    shift
    "$0" "$@"
    echo "== again, with a screen reader listening"
    exec "$here/bench/with_screen_reader.sh" "$0" "$@"
fi
need quillon_bench_peer
[ -x "$build/quillon-cli" ] || { echo "missing $build/quillon-cli: build the tree first" >&2; exit 1; }
mb=${1:-300}
rounds=${2:-3}
handshakes=${3:-500}
peer=$build/bench/quillon_bench_peer
work=$(mktemp -d)
server_pid=
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
peak_mb() { awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$1"; }
rate() { sed -n 's/.* MBps=\([0-9.]*\).*/\1/p' "$1"; }
# A process starting, polled: the console program says when it listens.
wait_listening() {
    for _ in $(seq 400); do
        grep -q 'Status: Listening as server' "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "quillon-cli did not listen: $(cat "$1")" >&2
    return 1
}

# flood NAME [--tls]: one flood into quillon-cli; its rate in $work/NAME.rate.
flood() {
    local name=$1 port receiver send=send
    shift
    [ "${1:-}" != --tls ] || send=send-tls
    port=$(free_port)
    rm -f "$work/cli.out" "$work/log_messages.txt"
    (cd "$work" && exec /usr/bin/time -v -o "$work/cli.time" \
        "$build/quillon-cli" --listen "127.0.0.1:$port" "$@" >"$work/cli.out") &
    receiver=$!
    wait_listening "$work/cli.out"
    "$peer" "$send" "$port" "$mb" >"$work/send.txt" || status=1
    pkill -TERM -P "$receiver" -x quillon-cli 2>/dev/null || true
    wait "$receiver" || true
    "$peer" check-records "$work/log_messages.txt" "$mb" >"$work/check.txt" || status=1
    rate "$work/send.txt" >"$work/$name.rate"
    echo "transport=$name MB=$mb MBps=$(cat "$work/$name.rate") peak_rss_MB=$(peak_mb "$work/cli.time")" \
        "$(sed 's/^mode=check-records //' "$work/check.txt")"
}

# handshakes NAME COMMAND...: the server runs in the background meanwhile.
handshakes() {
    local name=$1 port=$2
    shift 2
    "$@" >"$work/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 400); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.05
    done
    echo "server=$name $("$peer" handshakes "$port" "$handshakes" | sed 's/^mode=handshakes //')" || status=1
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

echo "== load average $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) cores"
for round in $(seq "$rounds"); do
    flood tcp
    flood tls --tls
    echo "round=$round tls_over_tcp=$(awk -v a="$(cat "$work/tls.rate")" -v b="$(cat "$work/tcp.rate")" \
        'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') (target: at least 0.8)"
done

pair=$XDG_CONFIG_HOME/quillon
port=$(free_port)
# The probe connection above counts as a client that leaves: one line.
handshakes quillon-cli "$port" "$build/quillon-cli" --listen "127.0.0.1:$port" --tls --no-log-file
port=$(free_port)
handshakes "openssl s_server" "$port" openssl s_server -accept "127.0.0.1:$port" -naccept $((handshakes + 1)) \
    -cert "$pair/tls-server-certificate.pem" -key "$pair/tls-server-key.pem" -quiet
exit "$status"
