#!/usr/bin/env bash
# Saving received messages to a disk that writes every call through, as a
# USB stick does under Windows' "quick removal" policy, and a `sync`-mounted
# file system or some network shares on Linux: a small ext4 file system in
# a file, mounted with -o sync through a loop device. Mounting needs root:
# without it the script says so and stops.
# Reported, on that disk: the same bytes written plainly in 1 MB pieces
# and synced (the disk's own rate, the yardstick: a save should take no
# more than twice as long); "Save received messages" of ENTRIES blocks
# (about 19 MB by default) through the real main window under Xvfb, with
# the time until the file is complete in its place (all that Exit waits
# for) and until every "saving:" line is logged; and, for comparison, a
# tenth of the bytes written in pieces the size of an average entry, as a
# save that writes each entry on its own would.
# --with-screen-reader runs the save a second time with a screen reader
# listening on the accessibility bus (bench/with_screen_reader.sh).
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...), xvfb, e2fsprogs
# and root; with the option also dbus and at-spi2-core.
# Usage: bench/sync_disk_save.sh [--with-screen-reader] [ENTRIES]
#   (default: 17700, about 19 MB, the figures in bench/RESULTS.md)
# Exits non-zero when a file does not hold every byte.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_save
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: mounting a file system with -o sync needs root"
    exit 0
fi
entries=${1:-17700}
work=$(mktemp -d)
mounted=
cleanup() {
    if [ -n "$mounted" ]; then umount "$work/disk" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/disk"
truncate -s 256M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
mount -o loop,sync "$work/disk.img" "$work/disk"
mounted=yes
echo "disk: $(findmnt -n -o SOURCE,FSTYPE,OPTIONS "$work/disk")"
for mode in "${modes[@]}"; do
    heading "$mode"
    rm -f "$work/disk"/*.txt
    run_bench plain quillon_bench_save pieces "$entries" "$work/disk" 1048576
    rm -f "$work/disk"/*.txt
    run_bench "$mode" quillon_bench_save "$entries" "$work/disk"
done
rm -f "$work/disk"/*.txt
echo "== one write per entry, for comparison: a tenth of the bytes, 1073 bytes a write"
run_bench plain quillon_bench_save pieces "$((entries / 10))" "$work/disk" 1073
exit "$status"
