#!/usr/bin/env bash
# The program started from a folder without its assets, as a shell in the home folder starts the
# installed program: laid out as installed (bin/ beside share/morvane-bot-manager/) it finds them
# there and draws its window, whatever folder of the user's the home holds; copied alone it says
# so in an "Erro" box at start and ends, before any window that would fail later.
# Usage: assets_from_anywhere.sh PROGRAM STAGE_DIR
set -euo pipefail
program=$1
stage=$2
work=$(mktemp -d)
trap 'kill ${app:-} ${XVFB_PID:-} 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/xvfb.sh"
source "$(dirname "$0")/../../scripts/lib/idle.sh"
start_xvfb 1280x1024x24 "$work"
export QT_QPA_PLATFORM=xcb
export APPDATA=$work/appdata
mkdir -p "$APPDATA/otclientv8/morvane/bot/knight" "$work/home"


# Laid out as installed, started from the home folder, which holds a `caves` folder of the
# user's own (no folder of the tool's: it has not all of the assets).
mkdir -p "$work/home/caves/minhas"
mkdir -p "$work/installed/bin" "$work/installed/share"
cp "$program" "$work/installed/bin/morvane-bot-manager"
cp -r "$stage" "$work/installed/share/morvane-bot-manager"
(cd "$work/home" && exec "$work/installed/bin/morvane-bot-manager") >"$work/installed.log" 2>&1 &
app=$!
main=$(wait_for_window '^Morvane Bot Manager$')
IDLE_PIDS=$app wait_idle
if xdotool search --onlyvisible --name '^Erro$' >/dev/null 2>&1; then
    echo "an error box came up beside the window: $(cat "$work/installed.log")" >&2
    exit 1
fi
# The background picture, not a white window: its pixels there are far from white.
import -window "$main" -depth 8 "$work/installed.png"
mean=$(convert "$work/installed.png" -colorspace Gray -format '%[fx:mean]' info:)
if awk -v m="$mean" 'BEGIN { exit !(m > 0.9) }'; then
    echo "the window is white (mean $mean): its assets were not read" >&2
    exit 1
fi
echo "installed layout from the home folder: window drawn (mean grey $mean)"
kill "$app"
wait "$app" 2>/dev/null || true

# The program alone: the box names the folders searched and the program ends.
mkdir -p "$work/alone"
cp "$program" "$work/alone/morvane-bot-manager"
(cd "$work/home" && exec "$work/alone/morvane-bot-manager") >"$work/alone.log" 2>&1 &
app=$!
box=$(wait_for_window '^Erro$')
if xdotool search --onlyvisible --name '^Morvane Bot Manager$' >/dev/null 2>&1; then
    echo "the main window opened without its assets" >&2
    exit 1
fi
grep -q "não foram encontrados" "$work/alone.log" || {
    echo "no line on standard error: $(cat "$work/alone.log")" >&2
    exit 1
}
grep -qF "$work/home" "$work/alone.log" && grep -qF "$work/alone" "$work/alone.log" || {
    echo "the folders searched are not named: $(cat "$work/alone.log")" >&2
    exit 1
}
xdotool windowfocus "$box" 2>/dev/null || true
xdotool key Return
status=0
for _ in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.25
done
wait "$app" || status=$?
unset app
if [ "$status" -ne 1 ]; then
    echo "the program ended with $status after its start-up error" >&2
    exit 1
fi
echo "program alone: 'Erro' at start naming the folders searched, then it ends"
