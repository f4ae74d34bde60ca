#!/usr/bin/env bash
# On real X servers (Xvfb) of the sizes users have: the main window with its title bar's room is
# whole on the screen, drawn at the largest scale that fits, and its help panel's bottom edge is
# on screen; where it fits at the system's scale, it is exactly 468 x 832 device pixels times that
# scale. Pictures of each case go to SHOTS_DIR for a person to look at.
# Usage: fits_the_screen.sh PROGRAM STAGE_DIR SHOTS_DIR
set -euo pipefail
program=$1
stage=$2
shots=$3
work=$(mktemp -d)
trap 'kill ${app:-} ${XVFB_PID:-} 2>/dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/../../scripts/lib/xvfb.sh"
source "$(dirname "$0")/../../scripts/lib/idle.sh"
export QT_QPA_PLATFORM=xcb
export APPDATA=$work/appdata
mkdir -p "$shots"
title_bar=37  # the room the program keeps for a window manager's title bar
failed=0

# Case: screen WxH, QT_SCALE_FACTOR (empty: none), expected window size "WxH" or "fit".
check() {
    local screen=$1 factor=$2 expected=$3 name=$4
    start_xvfb "${screen}x24" "$work"
    (cd "$stage" && exec env ${factor:+QT_SCALE_FACTOR=$factor} "$program") >/dev/null 2>&1 &
    app=$!
    local window=""
    for _ in $(seq 1 40); do
        window=$(xdotool search --onlyvisible --name '^Morvane Bot Manager$' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.25
    done
    IDLE_PIDS=$app wait_idle
    local width height screen_width=${screen%x*} screen_height=${screen#*x}
    width=$(xwininfo -id "$window" | sed -n 's/^ *Width: //p')
    height=$(xwininfo -id "$window" | sed -n 's/^ *Height: //p')
    import -window root -depth 8 "$shots/$name.png"
    local ok=1
    if [ "$expected" = fit ]; then
        [ "$height" -le $((screen_height - title_bar)) ] && [ "$width" -le "$screen_width" ] &&
            [ "$height" -ge $((screen_height - title_bar - 3)) ] || ok=0
    else
        [ "${width}x${height}" = "$expected" ] || ok=0
    fi
    if [ "$ok" = 1 ]; then
        echo "$name: ${width}x${height} on $screen"
    else
        echo "$name: ${width}x${height} on $screen, expected $expected" >&2
        failed=1
    fi
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
}

check 1366x768 "" fit screen-1366x768
check 1920x1080 1.5 fit screen-1920x1080-150
check 1920x1080 "" 468x832 screen-1920x1080-100
check 2560x1800 2 936x1664 screen-2560x1800-200
exit "$failed"
