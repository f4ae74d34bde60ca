# Sourced by the scripts that need an X server of their own. `start_xvfb WxHxD FOLDER` starts
# Xvfb on a display it chooses itself (-displayfd), so that two runs never meet on one number,
# and sets DISPLAY and XVFB_PID once the server answers. FOLDER holds the number it wrote.
start_xvfb() {
    local screen=$1 folder=$2 number=""
    # A number left by an earlier server of the same folder would be read before this one's
    # (the file is emptied only once the new server's process opens it): that server is gone,
    # and its number may be the one this server is still making ready.
    rm -f "$folder/display-number"
    # -noreset: a server resets once its last client leaves, and refuses new ones meanwhile; a
    # desktop's server always has a client (its window manager), and the program, which starts
    # its toolkit again at another scale where the window would not fit, connects twice.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display-number" \
        >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        number=$(tr -dc '0-9' 2>/dev/null <"$folder/display-number")
        [ -n "$number" ] && break
        sleep 0.1
    done
    if [ -z "$number" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=:$number
}

# `wait_for_window NAME_REGEX` prints the id of the first window so named, within ten seconds.
wait_for_window() {
    local window
    for _ in $(seq 1 40); do
        window=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.25
    done
    echo "no window '$1'" >&2
    return 1
}

# `stacked_above LOWER UPPER`: whether the top-level window UPPER is stacked over LOWER (ids as
# xdotool prints them). xwininfo lists the top-level windows from the top of the stack down.
stacked_above() {
    local order lower upper
    order=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
    lower=$(grep -n "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1 | head -1)
    upper=$(grep -n "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1 | head -1)
    [ -n "$lower" ] && [ -n "$upper" ] && [ "$upper" -lt "$lower" ]
}
