#!/usr/bin/env bash
# The Windows build under Wine beside the Linux build, in one run on this machine:
#  - start: tresk.exe from its start to its first activity line on the console, beside
#    Wine starting a program that ends at once (what any Windows program pays here) and
#    beside the Linux tresk;
#  - many: a release of 2,000 files of 10 KiB applied by tresk.exe and by the Linux tresk
#    to two fresh installations against one tresk-service, in alternating rounds.
# Prints medians and the ratios; exits 1 when a limit is missed (start over 300 ms,
# tresk.exe over 3 times the Linux build's time).
#   windows_bench.sh WINDOWS_BUILD LINUX_BUILD   (build trees of the windows and a Linux preset)
set -euo pipefail
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
TRESK=$windows_build/src/tresk.exe
TRESKCTL=$linux_build/tools/treskctl
TRESK_SERVICE=$linux_build/src/tresk-service
LINUX_TRESK=$linux_build/src/tresk
export WINEPREFIX=${WINEPREFIX:-$windows_build/wineprefix}
rounds=${ROUNDS:-5}
root=$(mktemp -d "${TMPDIR:-/tmp}/tresk-windows-bench-XXXXXX")
trap 'scenario_stop_service; /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$root"' EXIT

SCENARIO_POST_EXEC=na-update.cmd
# shellcheck source=../scripts/lib/scenario.sh
. "$here/../scripts/lib/scenario.sh"
# shellcheck source=../tests/system/windows_scenario.sh
. "$here/../tests/system/windows_scenario.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

median() {
    sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Milliseconds from the start of a command to its first line of output; the rest of the
# output is read to the end so that the command finishes undisturbed.
first_line_ms() {
    local start
    start=$(now_ms)
    "$@" 2>/dev/null | {
        IFS= read -r _ || true
        echo $(($(now_ms) - start))
        cat >/dev/null
    }
}

# A program that ends at once: Wine's own start, which every Windows program pays here.
printf 'int main(void) { return 0; }\n' >"$root/empty.c"
x86_64-w64-mingw32-gcc-posix -static -o "$root/empty.exe" "$root/empty.c"
/usr/lib/wine/wineserver -p30 # one server for the whole run, as on a workstation
"$WINE" "$root/empty.exe" >/dev/null 2>&1 || true

scenario_make_installation
scenario_publish_releases
scenario_environment
scenario_start_service
cp "$LINUX_TRESK" "$root/program/tresk"

# Releases 1 and 2 applied once: the timed sessions below find nothing to do.
(cd "$root/program" && env -u TMPDIR "$WINE" ./tresk.exe >"$root/first.txt" 2>&1) || {
    echo "the first tresk.exe session failed:" >&2
    cat "$root/first.txt" >&2
    exit 1
}
mkdir -p "$root/tmp"
cp -a "$root/program" "$root/program.base"
cp -a "$root/data" "$root/data.base"

echo "start: first activity line of a session with nothing to do, $rounds rounds"
: >"$root/wine-start" && : >"$root/windows-start" && : >"$root/linux-start"
for _ in $(seq "$rounds"); do
    start=$(now_ms)
    "$WINE" "$root/empty.exe"
    echo $(($(now_ms) - start)) >>"$root/wine-start"
    (cd "$root/program" && first_line_ms env -u TMPDIR "$WINE" ./tresk.exe) >>"$root/windows-start"
    (cd "$root/program" && TMPDIR=$root/tmp first_line_ms ./tresk) >>"$root/linux-start"
done
wine_start=$(median <"$root/wine-start")
windows_start=$(median <"$root/windows-start")
linux_start=$(median <"$root/linux-start")
echo "  Wine, an empty program: ${wine_start} ms; tresk.exe: ${windows_start} ms; Linux tresk: ${linux_start} ms"

# The many-files release: 2,000 files of 10 KiB in the program folder.
many=$root/releases/many
mkdir -p "$many/program/many" "$many/data" "$many/database"
for i in $(seq -w 1 2000); do head -c 10240 /dev/urandom >"$many/program/many/f$i.bin"; done
"$TRESKCTL" publish "$many" --store "$root/store" --description "Veel bestanden" >/dev/null

run_many() {  # windows|linux; prints the session's milliseconds
    # The installation as it was at release 2, each time.
    local copy=$root
    rm -rf "$copy/program" "$copy/data"
    cp -a "$root/program.base" "$copy/program"
    cp -a "$root/data.base" "$copy/data"
    local start status=0
    start=$(now_ms)
    if [ "$1" = windows ]; then
        (cd "$copy/program" && env -u TMPDIR "$WINE" ./tresk.exe >"$root/many-$1.txt" 2>&1) || status=$?
    else
        (cd "$copy/program" && TMPDIR=$root/tmp ./tresk >"$root/many-$1.txt" 2>&1) || status=$?
    fi
    local took=$(($(now_ms) - start))
    local placed
    placed=$(find "$copy/program/many" -type f 2>/dev/null | wc -l)
    if [ "$status" -ne 0 ] || [ "$placed" -ne 2000 ]; then
        echo "the $1 session ended with $status and placed $placed of 2000 files:" >&2
        tail -5 "$root/many-$1.txt" >&2
        exit 1
    fi
    echo "$took"
}

echo "many: 2,000 files of 10 KiB, $rounds rounds"
: >"$root/windows-many" && : >"$root/linux-many"
for _ in $(seq "$rounds"); do
    run_many windows >>"$root/windows-many"
    run_many linux >>"$root/linux-many"
done
windows_many=$(median <"$root/windows-many")
linux_many=$(median <"$root/linux-many")
ratio=$(awk -v w="$windows_many" -v l="$linux_many" 'BEGIN {printf "%.2f", w / l}')
echo "  tresk.exe under Wine: ${windows_many} ms; Linux tresk: ${linux_many} ms; ratio ${ratio}"

ok=true
[ "$windows_start" -le 300 ] || { echo "MISSED: tresk.exe's first line after ${windows_start} ms (limit 300)"; ok=false; }
awk -v r="$ratio" 'BEGIN {exit !(r <= 3)}' || { echo "MISSED: ratio ${ratio} (limit 3)"; ok=false; }
$ok
