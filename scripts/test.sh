#!/usr/bin/env bash
# Installs what is missing, builds Quillon with its tests and runs them all
# (the GUI tests on private Xvfb displays).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" test
"$here/scripts/build.sh" -DQUILLON_BUILD_TESTS=ON
cd "$here/build"
ctest --output-on-failure
