#!/usr/bin/env bash
# Starts scope with its analysis module and its driver library cut short, as an interrupted copy leaves
# them: the program must not crash in the loader; it finds no instrument, asks, runs the demonstration
# with its main form up, and ends after the exit question with the settings it read kept.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_folders "$@"
start_x
settings=$out/damaged_libraries_settings.xml
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<SETTINGS version="1"><VISUAL><SCREEN><TRANSPARENCY type="int">200</TRANSPARENCY></SCREEN></VISUAL><DEVICE><HORIZONTAL><MEMSIZE type="int">8192</MEMSIZE></HORIZONTAL></DEVICE></SETTINGS>
XML
copy_program damaged_libraries
head -c 8192 "$bin/modules/parmod.so" >"$prog/modules/parmod.so"
head -c 65536 "$bin/pellexdrv.so" >"$prog/pellexdrv.so"
cp "$settings" "$prog/settings.xml"
run_copy damaged_libraries

main=$(enter_demonstration "$out/damaged_libraries")
# The module scan runs at the end of start-up; a crash there would come now.
expect_live_trace "$out/damaged_libraries_main.png" "$out/damaged_libraries_main_later.png"
kill -0 "$pid" 2>/dev/null || fail "the program ended after start-up"
close_window "$main"
exitq=$(wait_title "^Warning$" 10) || fail "no exit question"
answer "$exitq" alt+y || fail "the exit question did not take Yes"
rc=0
wait_exit "$pid" 20 || rc=$?
[ "$rc" = 0 ] || fail "the program ended with status $rc"
test -s settings.xml || fail "settings.xml was not written"
[ "$(setting settings.xml ./VISUAL/SCREEN/TRANSPARENCY)" = 200 ] || fail "the transparency setting was lost"
[ "$(setting settings.xml ./DEVICE/HORIZONTAL/MEMSIZE)" = 8192 ] || fail "the record length setting was lost"
echo "damaged module and driver library: no crash, demonstration with its main form, settings kept"
