#!/usr/bin/env bash
# On a real X server (Xvfb) with real pointer events from xdotool: a press on a cave bar whose
# toggle fails shows its error; the box is answered; the next press on another bar must toggle
# that other bar. Offscreen test events cannot show this: only a real server delivers the release
# to the box while it is up, as a person's click does.
# Usage: press_after_error.sh PROGRAM STAGE_DIR
set -euo pipefail
program=$1
stage=$2
work=$(mktemp -d)
# Where it fails, what the program said goes with the failure (it once ended at start, unseen).
trap 'status=$?; [ "$status" -eq 0 ] || tail -20 "$work/app.log" >&2 2>/dev/null
      kill ${app:-} ${XVFB_PID:-} 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/xvfb.sh"
source "$(dirname "$0")/../../scripts/lib/idle.sh"
start_xvfb 1280x1024x24 "$work"
export QT_QPA_PLATFORM=xcb  # the suite runs the others offscreen
for _ in $(seq 1 40); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.25
done

export APPDATA=$work/appdata
target=$APPDATA/otclientv8/morvane/bot/knight/cavebot_configs
mkdir -p "$target/barcos_e_tapetes.cfg"  # a folder in the way: switching off fails at it
echo x >"$target/depot_thais.cfg"
echo x >"$target/refil_pocoes.cfg"

(cd "$stage" && exec "$program") >"$work/app.log" 2>&1 &
app=$!
IDLE_PIDS=$app


main=$(wait_for_window '^Morvane Bot Manager$')
xdotool mousemove --window "$main" 120 136 click 1  # the bot's line
wait_idle
xdotool mousemove --window "$main" 234 591 click 1  # "Gerenciar Caves"
caves=$(wait_for_window '^Caves de knight$')
wait_idle
xdotool mousemove --window "$caves" 40 67 click 1   # "essenciais": complete, fails
box=$(wait_for_window '^Erro$')
xdotool windowfocus "$box" 2>/dev/null || true
xdotool key Return
wait_idle
xdotool mousemove --window "$caves" 40 155 click 1  # "caves de 150rr": must be copied
for _ in $(seq 1 20); do
    [ -e "$target/hydras_farmine.cfg" ] && break
    sleep 0.25
done
if [ -e "$target/hydras_farmine.cfg" ]; then
    echo "the press after the error toggled the bar it landed on"
else
    echo "the press after the error went elsewhere: $(ls "$target" | tr '\n' ' ')" >&2
    exit 1
fi
