#!/usr/bin/env bash
# The desktop session ends under a running acquisition. The X server goes away (a remote session that
# drops), many times over, in demonstration mode and with the simulated instrument, after the session has
# changed the time base: the toolkit then ends the process while the acquisition thread still runs, and no
# run may end by a signal or leave a core; settings.xml is written anew, well-formed, with the session's
# time base. A SIGTERM (a desktop that logs out) ends the program in order, without the exit question:
# status 0 and the settings saved. Where settings.xml cannot be written, SIGTERM, SIGHUP and SIGINT still
# end the program, telling the failure with its cause on the error output, while File > Exit and the
# close box show the error box and wait for it.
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
# settings.xml cannot be written: a folder in its place, which stops root too.
UNSAVED="Unable to save settings. Please check if the settings.xml is not read-only."
start_unwritable() { # name
    new_display
    copy_program "$1"
    mkdir "$prog/settings.xml"
    # A script's background job starts with SIGINT ignored, and the program keeps it so; the Ctrl+C of a
    # terminal reaches a program in the foreground, where it is not.
    run_copy "$1" --default-signal=INT PELLUSB_SIMULATE=
    main_running demo
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# An end by a signal, where no one may be there to answer a box: it ends, the failure and its cause on the
# error output.
signal_ends() { # signal, what, cause
    local sent
    sent=$(now_ms)
    kill -"$1" "$pid"
    wait_status 20 "$2"
    echo "$2: ended $(($(now_ms) - sent)) ms after SIG$1 (polled every 0.1 s)"
    [ "$status" -eq 0 ] || fail "$2: status $status"
    grep -qxF "Error: $UNSAVED ($3)" "$out/$name.log" ||
        fail "$2: the error output does not tell the failure with its cause ($3): $(cat "$out/$name.log")"
}
for sig in TERM HUP INT; do
    name="unwritable_$sig"
    start_unwritable "$name"
    signal_ends "$sig" "SIG$sig with settings.xml a folder" "Is a directory"
    test -d settings.xml || fail "SIG$sig: the folder in place of settings.xml is gone"
    cd "$out"
done

# A read-only file system under settings.xml: a read-only bind mount of the program folder, in a mount
# namespace of the program's own (any user may make one where the system allows user namespaces).
read_only_mount='mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"'
if unshare -rm sh -c "$read_only_mount" sh "$out" 2>/dev/null; then
    name=unwritable_read_only_file_system
    new_display
    copy_program "$name"
    printf '<SETTINGS/>' >"$prog/settings.xml"
    mv "$prog/scope" "$prog/scope_${name}_$$"
    cd "$prog"
    PELLUSB_SIMULATE= unshare -rm sh -c "$read_only_mount"' && cd "$1" && exec "./$2"' sh "$prog" \
        "scope_${name}_$$" >"$out/$name.log" 2>&1 &
    pid=$!
    main_running demo
    signal_ends TERM "SIGTERM on a read-only file system" "Read-only file system"
    [ "$(cat settings.xml)" = '<SETTINGS/>' ] || fail "SIGTERM on a read-only file system: settings.xml changed"
    cd "$out"
else
    echo "no user namespace for a read-only mount here: the read-only file system is left out"
fi

# File > Exit and the close box: the user is there; the box shows and the program waits for its OK.
for how in menu close_box; do
    name="unwritable_$how"
    start_unwritable "$name"
    if [ "$how" = menu ]; then
        note_windows
        press "$main" alt+f
        wait_until 30 new_window || fail "alt+f opened no menu"
        xdotool key x
    else
        close_window "$main"
    fi
    exitq=$(wait_title "^Warning$" 10) || fail "$how: no exit question"
    answer "$exitq" alt+y || fail "$how: the exit question did not take Yes"
    box=$(wait_title "^Error$" 20) || fail "$how: no error box for the failed save"
    shot "$out/${name}_error_box.png"
    kill -0 "$pid" 2>/dev/null || fail "$how: the program ended without waiting for the error box"
    ! grep -qF "$UNSAVED" "$out/$name.log" || fail "$how: the failure went to the error output"
    answer "$box" Return || fail "$how: the error box did not close with OK"
    wait_status 20 "$how: after the error box's OK"
    [ "$status" -eq 0 ] || fail "$how: status $status"
    echo "$how: the failed save showed the error box and the program ended after its OK"
    cd "$out"
done
echo "walk-through done: lost displays and SIGTERM ended scope without a crash and kept settings.xml whole;" \
    "with settings.xml unwritable, signals ended it with the cause on the error output, Exit showed the box"
