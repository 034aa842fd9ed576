#!/usr/bin/env bash
# Hot keys before the menus, in demonstration mode with no program to open the help: F1 first opens the
# help (its message box, as nothing can show it); then F1 is made the hold key and the Menu key the zoom-in
# key in the hot-keys form; F1 now holds and releases the trace and opens no help, and the Menu key was
# captured without a context menu. settings.xml keeps both keys. Screenshots are left in the output folder.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_folders "$@"

# Click positions in client coordinates of the dialogs (as in the hot-keys and options walk-through).
TAB_KEYBOARD="37 35"
BUTTON_HOTKEYS="61 165"
OPTIONS_OK="211 362"
HOTKEYS_FIRST_EDIT="150 45"
HOTKEYS_TAB_DISPLAY="235 15"
HOTKEYS_OK="279 219"

# The keys of a press or release go in one at a time, held a moment, as a person types them.
hold_key() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.3; }

start_x
# An empty PATH for the program's handler search: the help shows as a message box, whatever the machine has.
start_program menus PATH=/nonexistent BROWSER= DEFAULT_BROWSER=
main=$(enter_demonstration)
eval "$(xdotool getwindowgeometry --shell "$main")"
SCREEN_AREA="571x381+$((X + 121))+$((Y + 41))"
wait_until 60 shows_trace "$out/menus_1_main.png" || fail "no live trace"

# F1 is no hot key yet: the help menu item takes it.
press "$main" F1
box=$(wait_title "^Error$" 10) || fail "F1 did not ask for the help while it was no hot key"
shot "$out/menus_2_help_message.png"
answer "$box" Return || fail "the help message did not close"

# F1 for the hold, the Menu key for zoom in, through the hot-keys form.
note_windows
press "$main" alt+s
wait_until 30 new_window || fail "alt+s opened no menu"
xdotool key o
opt=$(wait_title "^Options$" 30) || fail "no Options dialog"
wait_until 30 activate "$opt" || true
click_in "$opt" $TAB_KEYBOARD
click_in "$opt" $BUTTON_HOTKEYS
hk=$(wait_title "^Configure hotkeys$" 30) || fail "no hot-keys form"
wait_until 30 activate "$hk" || true
click_in "$hk" $HOTKEYS_FIRST_EDIT
hold_key F1
click_in "$hk" $HOTKEYS_TAB_DISPLAY
click_in "$hk" $HOTKEYS_FIRST_EDIT
note_windows
hold_key Menu
shot "$out/menus_3_hotkeys_form.png"
! new_window || fail "the Menu key opened a window (a context menu) in the hot-keys form"
click_in "$hk" $HOTKEYS_OK
wait_until 30 gone "$hk" || fail "the hot-keys form did not close"
click_in "$opt" $OPTIONS_OK
wait_until 30 gone "$opt" || fail "OK did not close the Options dialog"

# F1 holds now and asks for no help; again, it releases.
press "$main" F1
wait_until 30 screen_still || fail "F1 did not hold the trace"
shot "$out/menus_4_held_by_f1.png"
changed=$(screen_change 1.5)
echo "pixels changed while held by F1: $changed"
[ "$changed" = 0 ] || fail "F1 did not hold the trace"
! visible "^Error$" || fail "F1 asked for the help although it is the hold key"
xdotool key F1
wait_until 30 screen_moving || fail "the second F1 did not release the trace"
! visible "^Error$" || fail "F1 asked for the help although it is the hold key"
echo "F1 held and released the trace and opened no help"

exit_with_yes "$main"
cp settings.xml "$out/menus_settings.xml"
grep -qi "<HOTKEY_HOLD[^>]*>59;</HOTKEY_HOLD>" settings.xml || fail "settings.xml: the hold key is not F1 (59)"
grep -qi "<HOTKEY_ZOOM_IN[^>]*>349;</HOTKEY_ZOOM_IN>" settings.xml ||
    fail "settings.xml: the zoom-in key is not the Menu key (349)"
echo "walk-through done: F1 asks for the help until it is the hold key, then holds; the Menu key captured as 349"
