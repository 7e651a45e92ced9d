#!/usr/bin/env bash
# Builds the libFuzzer targets of the message grammar, of reply-rules files
# and of the PEM files of TLS with clang and runs each for a bounded time on a copy of its seed
# corpus. Exits non-zero on a finding; the input that caused it is left in
# build/fuzz/run/TARGET/artifacts/.
# Usage: scripts/fuzz.sh [seconds]   (default: 30)
set -euo pipefail

seconds="${1:-30}"
case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
run="$build/run"

"$root/scripts/install-deps.sh" fuzz

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$(command -v clang++)" >/dev/null
cmake --build "$build" -j "$(nproc)"

rm -rf "$run"

# Each target runs on a copy of its own seed corpus, under the tests'
# look-up guard when CTest runs it (the fuzzer only).
status=0
fuzz() {
    local target=$1 seeds=$2
    mkdir -p "$run/$target/corpus" "$run/$target/artifacts"
    cp "$root/tests/fuzz/$seeds/"* "$run/$target/corpus/"
    local result=0
    env ${QUILLON_LOOKUP_GUARD:+LD_PRELOAD="$QUILLON_LOOKUP_GUARD"} "$build/$target" -max_total_time="$seconds" \
        -max_len=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$run/$target/artifacts/" \
        "$run/$target/corpus" || result=$?
    if [ "$result" -ne 0 ]; then
        echo "fuzz: $target failed (status $result); inputs in $run/$target/artifacts/" >&2
        status=$result
    fi
}
fuzz fuzz_message_line corpus
fuzz fuzz_reply_rules corpus_rules
fuzz fuzz_tls_pem corpus_pem
[ "$status" -eq 0 ] || exit "$status"
echo "fuzz: no finding in ${seconds} s per target"
