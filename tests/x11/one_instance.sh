#!/usr/bin/env bash
# Two starts over the same bots: the second brings the first window to the front and ends, and
# the first goes on working; a name left by a killed instance does not stop the next start.
# Usage: one_instance.sh PROGRAM STAGE_DIR
set -euo pipefail
program=$1
stage=$2
work=$(mktemp -d)
trap 'kill ${app:-} ${other:-} ${cover:-} ${XVFB_PID:-} 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/xvfb.sh"
start_xvfb 1280x1024x24 "$work"
export QT_QPA_PLATFORM=xcb HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
export APPDATA=$work/appdata
mkdir -p "$APPDATA/otclientv8/morvane/bot/knight/cavebot_configs" "$HOME"


(cd "$stage" && exec "$program") >"$work/first.log" 2>&1 &
app=$!
main=$(wait_for_window '^Morvane Bot Manager$')
sleep 0.5
# Another window over it.
convert -size 600x900 xc:blue "$work/cover.png"
display -geometry +0+0 -title cover "$work/cover.png" &
cover=$!
shade=$(wait_for_window '^cover$')
sleep 0.5
stacked_above "$main" "$shade" || { echo "the cover is not over the window" >&2; exit 1; }

status=0
(cd "$stage" && timeout 20 "$program") >"$work/second.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "the second start did not end by itself (status $status): $(cat "$work/second.log")" >&2
    exit 1
fi
sleep 0.5
if [ "$(xdotool search --onlyvisible --name '^Morvane Bot Manager$' | wc -l)" -ne 1 ]; then
    echo "more than one main window" >&2
    exit 1
fi
kill -0 "$app" || { echo "the first instance ended" >&2; exit 1; }
stacked_above "$shade" "$main" || { echo "the first window was not brought to the front" >&2; exit 1; }

# Still working: its Ctrl+N opens the creation dialog.
xdotool windowfocus --sync "$main"
xdotool key ctrl+n
dialog=$(wait_for_window '^Criar Bot$')
xdotool windowfocus --sync "$dialog"
xdotool key Escape
echo "second start handed over to the first, which came to the front and still works"

# A killed instance leaves its name behind; the next start serves it again.
kill -9 "$app"
wait "$app" 2>/dev/null || true
(cd "$stage" && exec "$program") >"$work/third.log" 2>&1 &
app=$!
wait_for_window '^Morvane Bot Manager$' >/dev/null
sleep 0.5
status=0
(cd "$stage" && timeout 20 "$program") >"$work/fourth.log" 2>&1 || status=$?
[ "$status" -eq 0 ] && kill -0 "$app" || {
    echo "after a killed instance, the next one did not take the name (status $status)" >&2
    exit 1
}
echo "after a killed instance, the next start serves the name again"

# Two starts at the same moment: one window stays, the other start ends by itself. A few rounds,
# since a race shows only in some.
kill "$app"
wait "$app" 2>/dev/null || true
for round in 1 2 3; do
    (cd "$stage" && exec "$program") >"$work/fifth.log" 2>&1 &
    app=$!
    (cd "$stage" && exec "$program") >"$work/sixth.log" 2>&1 &
    other=$!
    wait_for_window '^Morvane Bot Manager$' >/dev/null
    sleep 2
    alive=0
    for process in "$app" "$other"; do
        kill -0 "$process" 2>/dev/null && alive=$((alive + 1))
    done
    windows=$(xdotool search --onlyvisible --name '^Morvane Bot Manager$' | wc -l)
    kill "$app" "$other" 2>/dev/null || true
    wait "$app" "$other" 2>/dev/null || true
    if [ "$alive" -ne 1 ] || [ "$windows" -ne 1 ]; then
        echo "two starts at once (round $round): $alive still running, $windows windows" >&2
        exit 1
    fi
done
echo "two starts at once: one window"
