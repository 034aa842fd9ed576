#!/usr/bin/env bash
# A user of the demonstration instrument switches on "Waveform parameters" and hides the RPM row through
# Row/"Configure rows". The session then ends once by SIGTERM (a desktop that logs out: the module is ended
# in order) and once by losing its display (the X server goes: no module code runs on the way out). Both
# settings.xml files hold the same section of the module, with the RPM row hidden.
# Screenshots are left in the output folder.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_folders "$@"

RPM_ROW=4
# The rows dialog lists the rows from its top; a check box is 14 pixels high and the RPM row is the fifth.
RPM_CHECK="21 74"

# Opens Row/"Configure rows" of the parameter window: the menu bar's "Row" title, then the menu's last item.
open_rows_dialog() {
    local menu height
    for _ in 1 2 3; do
        wait_until 30 activate "$module" || true
        note_windows
        click_in "$module" 120 10
        wait_until 10 new_window && break
    done
    menu=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vxF -f "$out/windows_before" | head -n 1)
    [ -n "$menu" ] || fail "$1: the Row menu did not open"
    shot "$out/${1}_2_row_menu.png"
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    click_in "$menu" 40 $((HEIGHT - 12))
    dialog=$(wait_title "^Configure rows$" 10) || fail "$1: no rows dialog from Row/Configure rows"
}

# Clears the RPM row's check in the rows dialog and confirms it with OK; the table loses a row.
hide_rpm_row() { # name
    local before
    module_height() { xwininfo -id "$module" | awk '/Height:/ { print $2 }'; }
    before=$(module_height)
    open_rows_dialog "$1"
    window_shot "$dialog" "$out/${1}_3_rows_dialog.png" || fail "$1: the rows dialog was not painted"
    click_in "$dialog" $RPM_CHECK
    window_shot "$dialog" "$out/${1}_4_rpm_cleared.png" || fail "$1: the rows dialog was not painted"
    same_picture "$out/${1}_3_rows_dialog.png" "$out/${1}_4_rpm_cleared.png" &&
        fail "$1: the click on the RPM check changed nothing in the dialog"
    answer "$dialog" Return || fail "$1: the rows dialog did not close with OK"
    wait_until 10 eval '[ "$(module_height)" -lt "$before" ]' ||
        fail "$1: the table kept its $before pixels after the RPM row was hidden"
    window_shot "$module" "$out/${1}_5_table.png" live || fail "$1: the parameter window was not painted"
}

# The module's section of a settings file, one key a line: name, type and value, in the file's order.
module_section() { # file
    python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
section = ET.parse(sys.argv[1]).getroot().find("./APPCONTAINER/WP")
for key in (section if section is not None else []):
    print(key.tag, key.get("type"), (key.text or "").strip())
PY
}

# One session: the module switched on, the RPM row hidden, then the given end.
session() { # end: term or display
    local name="parameter_settings_$1"
    new_display
    start_program "$name"
    main=$(enter_demonstration)
    module=$(switch_on_parameters) || fail "$1: no parameter window after the click on Wp"
    window_shot "$module" "$out/${name}_1_table.png" live || fail "$1: the parameter window was not painted"
    hide_rpm_row "$name"
    if [ "$1" = term ]; then
        kill -TERM "$pid"
        wait_status 30 "SIGTERM"
        [ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status"
    else
        kill "$XVFB_PID"
        wait_status 60 "the display went"
        kill "$WM_PID" 2>/dev/null || true
        [ "$status" -le 128 ] || fail "the program died by signal $((status - 128)) when the display went"
    fi
    well_formed settings.xml || fail "$1: settings.xml is missing or not well-formed"
    module_section settings.xml >"$out/${name}_section.txt"
    cd "$out"
}

session term
session display
term="$out/parameter_settings_term_section.txt"
display="$out/parameter_settings_display_section.txt"
keys=$(wc -l <"$term")
[ "$keys" -eq 31 ] || fail "after SIGTERM the module's section holds $keys keys, not 31"
grep -qx "PARAM_$RPM_ROW bool false" "$term" || fail "after SIGTERM the RPM row is not stored as hidden"
off=$(awk '$3 == "false" { print $1 }' "$term" | xargs)
[ "$off" = "PARAM_$RPM_ROW CHANNEL_2 CHANNEL_3 STAT_2 STAT_3 STAT_4 STAYONTOP" ] ||
    fail "after SIGTERM the section holds other changes than the RPM row; switched off: $off"
cmp -s "$term" "$display" ||
    fail "the lost display kept another module section than SIGTERM: $(diff "$term" "$display" | head -n 8 | xargs)"
echo "walk-through done: the RPM row hidden through the rows dialog; SIGTERM and the lost display both kept" \
    "the module's $keys keys with it"
