#!/usr/bin/env bash
# The desktop session ends under a running acquisition. The X server goes away (a remote session that
# drops), many times over, in demonstration mode and with the simulated instrument, after the session has
# changed the time base: the toolkit then ends the process while the acquisition thread still runs, and no
# run may end by a signal or leave a core; settings.xml is written anew, well-formed, with the session's
# time base. A SIGTERM (a desktop that logs out) ends the program in order, without the exit question:
# status 0 and the settings saved.
# SESSION_END_RUNS sets the runs of each kind (default 20: a crash in one run of five shows with about
# 99% certainty).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_folders "$@"
runs=${SESSION_END_RUNS:-20}
ulimit -c unlimited 2>/dev/null || true

# Whether the window's picture changes: the acquisition runs (nothing else moves on a still screen).
window_sum() { xwd -silent -id "$1" 2>/dev/null | md5sum; }
acquiring() {
    local before
    before=$(window_sum "$1")
    sleep 0.2
    [ "$(window_sum "$1")" != "$before" ]
}

# The horizontal box of the main form shows the time base; its right arrow takes the next shorter one.
HORIZONTAL_BOX="110x126+411+473"
TIMEBASE_RIGHT_ARROW="509 497"
box_sum() { xwd -silent -id "$main" 2>/dev/null | convert xwd:- -crop "$HORIZONTAL_BOX" +repage rgb:- | md5sum; }
box_changed() { [ "$(box_sum)" != "$1" ]; }
# A change the session makes to its settings: a time-base step, once the box shows it.
change_time_base() { # what
    local before
    before=$(box_sum)
    for _ in 1 2 3; do
        click_in "$main" $TIMEBASE_RIGHT_ARROW
        wait_until 10 box_changed "$before" && return 0
    done
    fail "$1: the time base did not change"
}

# Starts the copy made by copy_program and run_copy again, in a fresh X server, with the environment given.
restart_copy() { # name, log, environment...
    local name=$1 log=$2
    shift 2
    new_display
    env "$@" "./scope_${name}_$$" >"$out/$log.log" 2>&1 &
    pid=$!
}

# The main form once the acquisition runs on it: in demonstration mode after the device question.
main_running() { # mode
    if [ "$1" = demo ]; then
        main=$(enter_demonstration) || fail "no demonstration main form"
    else
        main=$(wait_title "^Pelle3 oscilloscope" 30) || fail "no main form named after the simulated instrument"
    fi
    wait_until 60 acquiring "$main" || fail "the screen did not change: no live acquisition"
}

session_env() { # mode
    [ "$1" = demo ] && echo "PELLUSB_SIMULATE=" || echo "PELLUSB_SIMULATE=2"
}

# SIGTERM: an orderly end without the question, in each mode; its settings file is the one the display
# runs start from.
for mode in demo sim; do
    new_display
    start_program "session_end_$mode" "$(session_env $mode)"
    main_running $mode
    kill -TERM "$pid"
    wait_status 30 "$mode: SIGTERM"
    [ "$status" -eq 0 ] || fail "$mode: SIGTERM ended the program with status $status"
    test -s settings.xml || fail "$mode: settings.xml was not written after SIGTERM"
    well_formed settings.xml || fail "$mode: settings.xml is not well-formed after SIGTERM"
    cp settings.xml "$out/session_end_${mode}_settings.xml"
    echo "$mode: SIGTERM ended the program in order and saved its settings"
    cd "$out"
done

# The display goes under the running acquisition.
for mode in demo sim; do
    cd "$out/session_end_${mode}_program"
    kept="$out/session_end_${mode}_settings.xml"
    kept_time_base=$(setting "$kept" ./DEVICE/HORIZONTAL/TIMEBASE)
    for run in $(seq 1 "$runs"); do
        cp "$kept" settings.xml
        rm -f core core.*
        restart_copy "session_end_$mode" "session_end_${mode}_$run" "$(session_env $mode)"
        main_running $mode
        change_time_base "$mode run $run"
        kill "$XVFB_PID"
        wait_status 60 "$mode run $run: the display went"
        kill "$WM_PID" 2>/dev/null || true
        [ "$status" -le 128 ] ||
            fail "$mode run $run: the program died by signal $((status - 128)) when the display went"
        ! ls core core.* >/dev/null 2>&1 || fail "$mode run $run: the program left a core"
        well_formed settings.xml || fail "$mode run $run: settings.xml is not well-formed"
        ! cmp -s settings.xml "$kept" || fail "$mode run $run: settings.xml was not written when the display went"
        time_base=$(setting settings.xml ./DEVICE/HORIZONTAL/TIMEBASE)
        [ "$time_base" != "$kept_time_base" ] ||
            fail "$mode run $run: settings.xml keeps the time base $time_base, not the session's"
    done
    echo "$mode: $runs runs ended with the display without a signal (status $status); settings.xml written" \
        "anew each time, with the session's time base ($kept_time_base before, $time_base after)"
done
echo "walk-through done: lost displays and SIGTERM ended scope without a crash and kept settings.xml whole"
