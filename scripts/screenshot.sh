#!/usr/bin/env bash
# Makes docs/screenshot.png: Quillon's two windows side by side on a plain
# grey background, in the middle of a short session: listening as server on
# 127.0.0.1 (or this host's first address), a client connected that has said
# hello, and examples/messages.txt loaded.
#
# Needs a built tree (build/quillon, or the binary given as the first
# argument) and the Debian packages xvfb, xauth, xdotool and imagemagick.
# It runs on a private virtual display, so it works over SSH too, and it
# starts the program in a scratch directory with a scratch HOME: nothing of
# the user's (log_messages.txt, recent-files lists) is touched.
#
# Usage: scripts/screenshot.sh [BINARY] [OUTPUT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$here/build/quillon}")
out=$(realpath -m "${2:-$here/docs/screenshot.png}")

if [ -z "${QUILLON_SCREENSHOT_INNER:-}" ]; then
    for tool in xvfb-run xdotool import convert identify; do
        command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (apt-get install xvfb xauth xdotool imagemagick)" >&2; exit 1; }
    done
    [ -x "$binary" ] || { echo "screenshot: no program at $binary; build first (scripts/build.sh)" >&2; exit 1; }
    mkdir -p "$(dirname "$out")"
    QUILLON_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$binary" "$out"
fi

readonly background='#dfe2e6'
readonly margin=28 # around and between the windows
readonly wait_limit=30 # seconds, for each thing the script waits for

fail() {
    echo "screenshot: $*" >&2
    exit 1
}

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/home" "$work/run"
cp "$here/resources/Quillon.ico" "$here/examples/messages.txt" "$work/run/"
(cd "$work/run" && HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" exec "$binary") \
    >"$work/program.out" 2>&1 &
pid=$!

# The id of the visible window whose title is exactly $1, once it is there.
window() {
    timeout "$wait_limit" xdotool search --sync --limit 1 --onlyvisible --name "^$1\$"
}
# Waits until no visible window is titled exactly $1.
gone() {
    local deadline=$((SECONDS + wait_limit))
    while xdotool search --onlyvisible --name "^$1\$" >/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

log_win=$(window 'Quillon - Log') || fail "the log window did not appear (is the icon box up?)"
main_win=$(window 'Quillon') || fail "the main window did not appear"
xdotool windowfocus --sync "$main_win"

# A port nobody listens on, so that Listen works wherever this runs.
listening() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
port=
for candidate in $(seq 3000 3099); do
    if ! listening 127.0.0.1 "$candidate"; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || fail "no free port between 3000 and 3099"

# The controls in focus order: Server IP, Client IP, Server Port, Client
# Port, the role buttons, TCP and UDP, Listen/Connect, (Disconnect,
# disabled), Send Once, Send T=1sec, the message box (a group of radio
# buttons is one stop). The first Tab reaches Server IP.
xdotool key --delay 60 Tab Tab Tab ctrl+a
xdotool type --delay 15 "$port"
xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab
xdotool type --delay 15 'STATUS?'
xdotool key --delay 60 shift+Tab shift+Tab shift+Tab space

# A client: the addresses the host's name resolves to are what the Server IP
# choice offers, so the first of them that answers is where Quillon listens.
peer_open=
deadline=$((SECONDS + wait_limit))
while [ -z "$peer_open" ] && [ "$SECONDS" -lt "$deadline" ]; do
    for address in 127.0.0.1 $(getent ahostsv4 "$(hostname)" | awk '{print $1}' | sort -u); do
        if exec 4<>"/dev/tcp/$address/$port"; then
            peer_open=1
            break
        fi
    done 2>/dev/null
    [ -n "$peer_open" ] || sleep 0.2
done
[ -n "$peer_open" ] || fail "Quillon did not start listening on port $port"
printf 'HELLO from the device' >&4
# Every block received is appended to log_messages.txt: that says it arrived.
deadline=$((SECONDS + wait_limit))
until grep -q ' ; HELLO from the device$' "$work/run/log_messages.txt" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Quillon did not record what the client sent"
    sleep 0.1
done

# File > Load messages... from the keyboard: F10 opens the File menu, Down
# picks its first item. In the file dialog, Ctrl+L opens the location field.
xdotool key F10
sleep 0.5 # the menu has no title to wait for
xdotool key Down Return
dialog=$(window 'Load file with messages') || fail "the file dialog did not open"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+l
sleep 0.3 # a lost Ctrl+L does no harm: a typed "/" opens the field too
xdotool type --delay 15 "$work/run/messages.txt"
xdotool key Return
gone 'Load file with messages' || fail "the file dialog did not close"
if xdotool search --onlyvisible --name '^Could not' >/dev/null; then
    fail "the program could not read the example file"
fi
sleep 1 # let both windows finish painting

# Each window on its own, with a soft shadow, then both on a plain canvas.
shoot() {
    import -window "$1" "$work/$2.png"
    convert "$work/$2.png" \( +clone -background black -shadow 30x6+0+3 \) +swap \
        -background none -layers merge +repage "$work/$2-shadow.png"
}
shoot "$main_win" main
shoot "$log_win" log
read -r main_w main_h < <(identify -format '%w %h\n' "$work/main-shadow.png")
read -r log_w log_h < <(identify -format '%w %h\n' "$work/log-shadow.png")
width=$((margin + main_w + margin + log_w + margin))
height=$((margin + (main_h > log_h ? main_h : log_h) + margin))
convert -size "${width}x${height}" "xc:$background" \
    "$work/main-shadow.png" -geometry "+${margin}+${margin}" -composite \
    "$work/log-shadow.png" -geometry "+$((margin + main_w + margin))+${margin}" -composite \
    -strip "$out"
echo "wrote $out (${width}x${height})"
