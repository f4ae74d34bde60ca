# Sourced by the scripts that drive a program through its X server. `wait_idle [SECONDS]` returns
# once the program has done all it was asked: for half a second (six looks a tenth of a second
# apart: longer than the folder watch's settling), the run's processes together used less than
# a tenth of a core, and none of their threads waited on the disk at any look. A dialog's default
# button pulses for as long as it is shown (Windows' style), a text field's caret blinks: wine
# spends about a twentieth of a core on them, and on a loaded machine their thread is runnable
# nearly always, so a runnable thread is no sign of work; an answer to a key or a click takes far
# more than a tenth, and a loaded machine still gives a runnable thread its share within the half
# second. The run's processes are those started with this run's WINEPREFIX (the program, wine's
# server and services), the pids in IDLE_PIDS and the X server (XVFB_PID). Fails when no such
# moment comes within SECONDS (default 60).

idle_run_pids() {
    local pid
    for pid in ${IDLE_PIDS:-} ${XVFB_PID:-}; do
        echo "$pid"
    done
    # The look's own commands would be found too: they run without the variable.
    if [ -n "${WINEPREFIX:-}" ]; then
        env -u WINEPREFIX grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null |
            cut -d/ -f3
    fi
}

# "busy" (a thread waits on the disk), or the CPU ticks the run's threads have used so far.
idle_look() {
    local pid files=()
    for pid in $(idle_run_pids | sort -u); do
        files+=(/proc/"$pid"/task/*/stat)
    done
    [ ${#files[@]} -gt 0 ] || { echo 0; return; }
    # A thread's name may hold spaces and parentheses: the fields are counted after its last ')'.
    cat "${files[@]}" 2>/dev/null | awk '
        { sub(/^.*\) /, ""); if ($1 == "D") busy = 1; ticks += $12 + $13 }
        END { if (busy) print "busy"; else print ticks + 0 }'
}

wait_idle() {
    local seconds=${1:-60} looks=0 since="" now
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        now=$(idle_look)
        if [ "$now" = busy ]; then
            looks=0
        elif [ $looks -eq 0 ] || [ $((now - since)) -gt 4 ]; then
            looks=1 since=$now
        else
            looks=$((looks + 1))
            [ $looks -ge 6 ] && return 0
        fi
        sleep 0.1
    done
    echo "the program did not come to rest within $seconds s" >&2
    return 1
}
