#!/usr/bin/env bash
# A bare UDP receiver beside the UDP flood benchmark: socat -u
# UDP-RECV:PORT OPEN:FILE,creat takes numbered 1,024-byte datagrams at
# rising rates (datagrams a second, SECONDS each, default 3) from a paced
# local sender, asking for the receive buffer Quillon asks for (8 MB; the
# system grants up to net.core.rmem_max).
# Reported for every rate: sent, received (whole datagrams in the file) and
# lost, and the load average: on a machine whose cores are all taken, even
# a bare receiver drops. Needs socat and python3.
# Usage: bench/udp_bare.sh [SECONDS [RATE ...]]   (default 3 2000 5000 10000 20000 50000)
set -euo pipefail
seconds=${1:-3}
shift || true
rates=("${@:-2000 5000 10000 20000 50000}")
read -r -a rates <<<"${rates[*]}"
command -v socat >/dev/null || { echo "socat is missing (apt-get install socat)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== load average $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) cores"
for rate in "${rates[@]}"; do
    port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    socat -u "UDP-RECV:$port,bind=127.0.0.1,rcvbuf=8388608" "OPEN:$work/in,creat,trunc" &
    receiver=$!
    sleep 0.3 # socat starting; a benchmark's pause, not a test's
    python3 - "$port" "$rate" "$seconds" >"$work/sent" <<'PY'
import socket, sys, time
port, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
total = int(rate * seconds)
start = time.monotonic()
sent = 0
while sent < total:
    due = min(total, int((time.monotonic() - start) * rate) + 1)
    while sent < due:
        s.sendto(sent.to_bytes(8, "big") + bytes(1016), ("127.0.0.1", port))
        sent += 1
    time.sleep(0.0005)
print(sent)
PY
    sleep 0.5 # the last datagrams reaching the file
    kill "$receiver" 2>/dev/null || true
    wait "$receiver" 2>/dev/null || true
    sent=$(cat "$work/sent")
    received=$(($(stat -c %s "$work/in") / 1024))
    echo "receiver=socat rate=$rate sent=$sent received=$received lost=$((sent - received))"
done
