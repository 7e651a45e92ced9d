#!/usr/bin/env bash
# Configures and builds Quillon in build/ (tests included).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$here/build" -j "$(nproc)"
