#!/usr/bin/env bash
# Builds the message grammar's libFuzzer target with clang and runs it for a
# bounded time on a copy of the seed corpus. Exits non-zero on a finding; the
# input that caused it is left in build/fuzz/run/artifacts/.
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
mkdir -p "$run/corpus" "$run/artifacts"
cp "$root/tests/fuzz/corpus/"* "$run/corpus/"

# Under the tests' look-up guard when CTest runs it (the fuzzer only).
status=0
env ${QUILLON_LOOKUP_GUARD:+LD_PRELOAD="$QUILLON_LOOKUP_GUARD"} "$build/fuzz_message_syntax" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" || status=$?
if [ "$status" -ne 0 ]; then
    echo "fuzz: the grammar failed (status $status); inputs in $run/artifacts/" >&2
    exit "$status"
fi
echo "fuzz: no finding in ${seconds} s"
