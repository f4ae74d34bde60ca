#!/usr/bin/env bash
# Two starts over the same bots: the second brings the first window to the front and ends, and
# the first goes on working. A name left by a killed instance, another program listening under
# it (answering garbage, nothing, or closing at once) or a lock that cannot be taken never leaves
# a start without its window, nor makes two; a stop by SIGTERM leaves nothing behind. The start
# loads no library that only a command needs.
# Usage: one_instance.sh PROGRAM STAGE_DIR FAKE_LISTENER
set -euo pipefail
program=$1
stage=$2
fake_listener=$3
work=$(mktemp -d)
trap 'kill ${app:-} ${other:-} ${cover:-} ${fake:-} ${XVFB_PID:-} 2>/dev/null || true
      rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/xvfb.sh"
start_xvfb 1280x1024x24 "$work"
export QT_QPA_PLATFORM=xcb HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
export APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run
mkdir -p "$APPDATA/otclientv8/morvane/bot/knight/cavebot_configs" "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# `until_true SECONDS COMMAND...`: waits for the command to succeed, polling.
until_true() {
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
windows() { xdotool search --onlyvisible --name '^Morvane Bot Manager$' 2>/dev/null | wc -l; }
one_window() { [ "$(windows)" -eq 1 ]; }
no_window() { [ "$(windows)" -eq 0 ]; }
start_first() {
    (cd "$stage" && exec "$program") >"$work/$1.log" 2>&1 &
    app=$!
    until_true 20 one_window || { echo "$1: no window: $(cat "$work/$1.log")" >&2; exit 1; }
}
# A second start must end by itself, having handed over.
second_start_hands_over() {
    local status=0
    (cd "$stage" && timeout 20 "$program") >"$work/$1.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$1: the second start did not end by itself (status $status): $(cat "$work/$1.log")" >&2
        exit 1
    fi
    one_window || { echo "$1: $(windows) main windows" >&2; exit 1; }
    kill -0 "$app" || { echo "$1: the first instance ended" >&2; exit 1; }
}
stop_first() {
    kill -TERM "$app"
    wait "$app" 2>/dev/null || true
    until_true 10 no_window
}

start_first first
main=$(wait_for_window '^Morvane Bot Manager$')
# The libraries only a command needs are not loaded by the start (nor is a network library for
# the channel between starts, nor an image plugin but the background's).
loaded=$(grep -oE 'lib(archive|git2|Qt6Network)\.so[^ ]*|imageformats/libq[a-z0-9]+\.so' \
    "/proc/$app/maps" | grep -v '/libqjpeg\.so$' | sort -u || true)
[ -z "$loaded" ] || { echo "loaded by the start: $loaded" >&2; exit 1; }
echo "the start loads neither libarchive, libgit2, Qt Network nor an image plugin but JPEG's"
socket=$(ls "$XDG_RUNTIME_DIR"/morvane-bot-manager-*.socket)
# Another window over it.
convert -size 600x900 xc:blue "$work/cover.png"
display -geometry +0+0 -title cover "$work/cover.png" &
cover=$!
shade=$(wait_for_window '^cover$')
until_true 10 stacked_above "$main" "$shade" || { echo "the cover is not over the window" >&2; exit 1; }
second_start_hands_over second
until_true 10 stacked_above "$shade" "$main" ||
    { echo "the first window was not brought to the front" >&2; exit 1; }
kill "$cover"

# Still working: its Ctrl+N opens the creation dialog.
xdotool windowfocus --sync "$main"
xdotool key ctrl+n
dialog=$(wait_for_window '^Criar Bot$')
xdotool windowfocus --sync "$dialog"
xdotool key Escape
echo "second start handed over to the first, which came to the front and still works"

# Stopped by the system: it closes as by its window, and leaves no socket, key or lock.
stop_first
leftovers=$(ls -A "$XDG_RUNTIME_DIR")
[ -z "$leftovers" ] || { echo "left after SIGTERM: $leftovers" >&2; exit 1; }
echo "a stop by SIGTERM leaves nothing in the runtime folder"

# A killed instance leaves its name behind; the next start serves it again.
start_first third
kill -9 "$app"
wait "$app" 2>/dev/null || true
start_first fourth
second_start_hands_over fifth
stop_first
echo "after a killed instance, the next start serves the name again"

# Another program under the name: the start opens its own window, which a later start finds.
for mode in garbage silence close; do
    rm -f "$socket"
    "$fake_listener" "$mode" "$socket" >"$work/fake.log" 2>&1 &
    fake=$!
    until_true 10 test -S "$socket"
    start_first "listener-$mode"
    second_start_hands_over "after-listener-$mode"
    stop_first
    kill "$fake"
    wait "$fake" 2>/dev/null || true
    echo "a program listening under the name with $mode: one window"
done

# A lock that cannot be taken (a folder where its file goes): one window all the same.
mkdir "${socket%.socket}.lock"
start_first untakeable-lock
second_start_hands_over after-untakeable-lock
stop_first
rmdir "${socket%.socket}.lock"
echo "a lock that cannot be taken: one window"

# Two starts at the same moment: one window stays, the other start ends by itself. A few rounds,
# since a race shows only in some.
for round in 1 2 3; do
    (cd "$stage" && exec "$program") >"$work/race-a.log" 2>&1 &
    app=$!
    (cd "$stage" && exec "$program") >"$work/race-b.log" 2>&1 &
    other=$!
    until_true 20 one_window
    # One of the two ends by itself once it has handed over.
    ended() { ! kill -0 "$app" 2>/dev/null || ! kill -0 "$other" 2>/dev/null; }
    until_true 20 ended
    alive=0
    for process in "$app" "$other"; do
        kill -0 "$process" 2>/dev/null && alive=$((alive + 1))
    done
    windows=$(windows)
    kill "$app" "$other" 2>/dev/null || true
    wait "$app" "$other" 2>/dev/null || true
    if [ "$alive" -ne 1 ] || [ "$windows" -ne 1 ]; then
        echo "two starts at once (round $round): $alive still running, $windows windows" >&2
        exit 1
    fi
done
echo "two starts at once: one window"
