#!/usr/bin/env bash
# Builds Quillon and its tests with AddressSanitizer and UndefinedBehavior-
# Sanitizer in build/sanitize and runs the test suite there, leak checks on.
# Any memory error, undefined behaviour or leak fails the test it happens in,
# also in the program that the process tests start.
# Usage: scripts/sanitize.sh [--build-only | --no-build] [extra ctest arguments,
#        e.g. -R gui.startup]
#   --build-only  only configure and build the sanitized tree
#   --no-build    only run its tests (the tree must be built)
# CTest in build/ runs both halves as tests of their own (sanitize.build,
# then one sanitize.GROUP per group), so that the build's time never counts
# against a group's time-out.
# Exit status: the build's, or ctest's.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/sanitize"

build_it=yes
run_it=yes
case "${1:-}" in
    --build-only) run_it=no; shift ;;
    --no-build) build_it=no; shift ;;
esac

if [ "$build_it" = yes ]; then
    "$root/scripts/install-deps.sh" test
    # Debug: the unoptimised build compiles much faster, and the tests spend
    # their time in the (uninstrumented) toolkit and in waiting for events, so
    # optimising the project's own code would buy little at run time. It also
    # keeps assert() on.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
        -DQUILLON_SANITIZE=address,undefined \
        -DQUILLON_BUILD_TESTS=ON -DQUILLON_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)"
fi
[ "$run_it" = yes ] || exit 0
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "sanitize: $build is not built; run scripts/sanitize.sh --build-only first" >&2
    exit 2
fi

# exitcode=23: the program ends with status 1 by design, which is also the
# sanitizers' default status, so a report from a program that a test starts
# would pass for a normal exit; a status of its own makes the test fail.
# Allocation stacks are taken by frame pointers (the default, fast
# unwinding): taken through the unwind tables at every allocation, they made
# a test that logs 20 MB some twenty times slower. The toolkit's libraries
# have no frame pointers, so a stack stops at the first frame inside them;
# tests/lsan.supp names what they allocate by library.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=1:exitcode=23"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:exitcode=23"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=23"

cd "$build"
# Not here: the fuzz target builds its own sanitized project, the package
# check installs the normal build, and the analysis entries and this script
# itself would only recurse or repeat the normal run.
status=0
ctest --output-on-failure -E '^(fuzz\.grammar|package|sanitize|lint)([.:_-].*)?$' "$@" || status=$?
exit "$status"
