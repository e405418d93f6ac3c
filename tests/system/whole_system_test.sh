#!/usr/bin/env bash
# The whole system end to end: the built tresk-service serves two releases published with
# treskctl, the built tresk applies them to a throw-away installation on the console, and
# a second session finds nothing to do.
#   whole_system_test.sh TRESK TRESKCTL TRESK_SERVICE
# TRESK may be the Windows build's tresk.exe: it then runs under Wine (WINEPREFIX set by
# the caller) with the licence and the data source in Wine's registry.
set -euo pipefail
TRESK=$1
TRESKCTL=$2
TRESK_SERVICE=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/tresk-system-XXXXXX")
windows=false
[[ "$TRESK" == *.exe ]] && windows=true
$windows && SCENARIO_POST_EXEC=na-update.cmd
# shellcheck source=../../scripts/lib/scenario.sh
. "$here/../../scripts/lib/scenario.sh"
$windows && . "$here/windows_scenario.sh"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
expect_eq() {  # what, expected, actual
    [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}
expect_file() {  # path below root, content
    if [ -f "$root/$1" ]; then
        expect_eq "$1" "$2" "$(cat "$root/$1")"
    else
        fail "$1 is missing"
    fi
}
finish() {
    scenario_stop_service
    if [ "$failures" -ne 0 ]; then
        echo "--- session log" >&2
        iconv -f UTF-16LE -t UTF-8 "$root/program/tresk_cachelog.txt" >&2 2>/dev/null || true
        echo "--- service log" >&2
        cat "$root/service.log" >&2 2>/dev/null || true
    fi
    rm -rf "$root"
}
trap finish EXIT

# The console front-end, and the download folder inside the installation's root.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export TMPDIR=$root/tmp
mkdir -p "$TMPDIR"

scenario_make_installation
scenario_publish_releases
scenario_environment
scenario_start_service
expect_eq "indexes before" "program 0, data 0, database 0" "$(scenario_indexes)"

status=0
scenario_run_tresk >"$root/run1.txt" 2>&1 || status=$?
expect_eq "first session's exit status" 0 "$status"
expect_eq "indexes after the first session" "program 2, data 2, database 2" "$(scenario_indexes)"
expect_file program/lees-mij.txt $'Omnar kantoorpakket\nversie 2'
expect_file program/lees-mij.txt_bkp $'Omnar kantoorpakket\nversie 1'
expect_file program/lettertypen.dat 'lettertypen van het kantoorpakket'
expect_file program/docs/hoofdstuk-1/inleiding.txt 'Inleiding'
expect_file program/docs/hoofdstuk-2/schermen/hoofdscherm.txt 'Het hoofdscherm'
expect_file data/sjablonen/brief.txt 'Geachte heer, mevrouw,'
[ -e "$root/data/oud verslag.txt" ] && fail "data/oud verslag.txt was not deleted"
expect_eq program/na-update.txt "$SCENARIO_POST_EXEC ran after release 2" \
    "$(tr -d '\r' <"$root/program/na-update.txt" 2>/dev/null)"
expect_eq "columns of klanten" "id naam email" "$(scenario_columns)"
expect_eq "rows of klanten" 3 "$(sqlite3 "$root/data/database/kantoor.mdb" 'SELECT count(*) FROM klanten')"
# The patch script is a one-time download: gone once run.
[ -n "$(find "$root/data/database" -name '*email-kolom*')" ] && fail "the patch script was left behind"

# The database index rose: the suite is told to resync (a UTF-16LE text), until the next session.
grep -q 'Resync' <(iconv -f UTF-16LE -t UTF-8 "$root/program/pelmar.nu" 2>/dev/null) ||
    fail "program/pelmar.nu does not ask for a resync"

files_after_first=$(scenario_files | grep -v ' program/pelmar\.nu$')
downloads_after_first=$(grep -c ' /files/' "$root/service.log" || true)
[ "$downloads_after_first" -gt 0 ] || fail "the service logged no file downloads"

status=0
scenario_run_tresk >"$root/run2.txt" 2>&1 || status=$?
expect_eq "second session's exit status" 0 "$status"
expect_eq "indexes after the second session" "program 2, data 2, database 2" "$(scenario_indexes)"
expect_eq "files after the second session" "$files_after_first" "$(scenario_files)"
[ -e "$root/program/pelmar.nu" ] && fail "the second session left the resync signal"
expect_eq "downloads in the second session" "$downloads_after_first" \
    "$(grep -c ' /files/' "$root/service.log" || true)"
expect_eq "columns after the second session" "id naam email" "$(scenario_columns)"

# The fleet status knows this installation at the newest release.
status_text=$("$TRESK_SERVICE" status --store "$root/store")
grep -q "$SCENARIO_LICENCE" <<<"$status_text" || fail "the fleet status lacks the licence: $status_text"

if [ "$failures" -ne 0 ]; then
    echo "--- first session" >&2
    cat "$root/run1.txt" >&2
    echo "--- second session" >&2
    cat "$root/run2.txt" >&2
    exit 1
fi
echo "whole system: both releases applied, second session found nothing to do"
