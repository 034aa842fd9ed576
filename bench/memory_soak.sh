#!/usr/bin/env bash
# Resident memory of the running program over a long run: each case runs the program in a private X server
# for the given time (default 30 minutes) and reads VmRSS from /proc at the first minute and at the end. The
# cases run side by side, each from its own copy of the program folder under an executable name of its own
# (the program lets one instance of a name run). Each copy exits with Yes at the end, and the memory size
# it ran with is read back from the settings file it writes: a Pellan instrument records only its own
# record length, so the simulated 1M case falls back to that.
# Usage: bench/memory_soak.sh [seconds] [program folder] [work folder] [case...]
# Cases: demo, demo_1m, sim2, sim2_1m (default: all four).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-1800}
bin=$(cd "${2:-$here/../build/bin}" && pwd)
out=${3:-/tmp/memory_soak}
shift $(($# < 3 ? $# : 3))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(demo demo_1m sim2 sim2_1m)
[ "$seconds" -gt 60 ] || { echo "the run must be longer than the first minute" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Settings that choose a record of 1M samples; the rest take their defaults.
million="$out/settings_1m.xml"
cat >"$million" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<SETTINGS version="1"><DEVICE><HORIZONTAL><MEMSIZE type="int">1048576</MEMSIZE></HORIZONTAL></DEVICE></SETTINGS>
XML

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# One case in its own X server; writes "<case> <first minute kB> <end kB> <memory size>" to $out/<case>.result.
run_case() {
    local name=$1 main title start first="" last size next=60
    out="$out/$name"
    rm -rf "$out"
    mkdir -p "$out"
    . "$here/../tests/lib.sh"
    start_x
    case $name in
    demo) start_program "soak_$name" ;;
    demo_1m) start_with_settings "soak_$name" "$million" ;;
    sim2) start_program "soak_$name" PELLUSB_SIMULATE=2 ;;
    sim2_1m)
        copy_program "soak_$name"
        cp "$million" "$prog/settings.xml"
        run_copy "soak_$name" PELLUSB_SIMULATE=2
        ;;
    esac
    if [ "${name#demo}" != "$name" ]; then
        main=$(enter_demonstration)
    else
        main=$(wait_title " oscilloscope" 60) || fail "$name: no main form for the simulated instrument"
    fi
    start=$SECONDS
    : >"$out/rss.log"
    # A reading a minute, for a look at the course of the run.
    while [ $((SECONDS - start)) -lt "$seconds" ]; do
        sleep 1
        kill -0 "$pid" 2>/dev/null || fail "$name: the program ended during the run"
        if [ $((SECONDS - start)) -ge "$next" ]; then
            last=$(rss_kb "$pid")
            echo "$((SECONDS - start)) $last" >>"$out/rss.log"
            [ -n "$first" ] || first=$last
            next=$((next + 60))
        fi
    done
    last=$(rss_kb "$pid")
    exit_with_yes "$main"
    size=$(setting settings.xml ./DEVICE/HORIZONTAL/MEMSIZE)
    echo "$name $first $last $size" >"$out/../$name.result"
}

pids=()
for c in "${cases[@]}"; do
    rm -f "$out/$c.result"
    (run_case "$c") >"$out/$c.run.log" 2>&1 &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

printf "%-9s %9s %12s %12s %10s\n" case samples "first min kB" "end kB" "growth kB"
for c in "${cases[@]}"; do
    if [ -s "$out/$c.result" ]; then
        read -r name first last size <"$out/$c.result"
        printf "%-9s %9s %12s %12s %10s\n" "$name" "$size" "$first" "$last" "$((last - first))"
    else
        echo "$c: failed, see $out/$c.run.log"
        status=1
    fi
done
echo "over $seconds s; readings a minute in $out/<case>/rss.log"
exit $status
