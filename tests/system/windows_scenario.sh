# shellcheck shell=bash
# The scenario's installation as the Windows build sees it under Wine: the licence and the
# data source in Wine's registry, tresk.exe started by wine64 from its folder. Sourced by
# whole_system_test.sh after scripts/lib/scenario.sh.

WINE=${WINE:-/usr/lib/wine/wine64}
: "${WINEPREFIX:?set WINEPREFIX to the Windows build Wine prefix}"
export WINEDEBUG=${WINEDEBUG:--all}

# A path of this machine as Windows programs under Wine see it.
windows_path() {
    printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"
}

scenario_windows_registry() {
    local database="$root/data/database/kantoor.mdb" escaped
    escaped=$(windows_path "$database" | sed 's/\\/\\\\/g')
    {
        cat "$root/registry/HKLM.reg"
        scenario_crlf <<REG

[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\kantoor]
"Driver"="SQLite3"
"Database"="$escaped"
"DBQ"="$escaped"
REG
    } >"$root/registry/windows.reg"
    # regedit leaves the import to wineserver; waiting for it makes the values visible to
    # the next program.
    env -u TMPDIR "$WINE" regedit /S "$(windows_path "$root/registry/windows.reg")"
    /usr/lib/wine/wineserver -w
}

eval "original_$(declare -f scenario_make_installation)"
scenario_make_installation() {
    original_scenario_make_installation
    scenario_windows_registry
    # Under Wine the file database opens through the host's driver manager, which knows
    # the driver by the name the Windows build asks for.
    printf '[SQLite3 ODBC Driver]\nDriver=%s\n' "$(scenario_sqlite_driver)" >>"$root/odbc/odbcinst.ini"
}

# The user's own temporary folder (in the prefix) holds the downloads, as on Windows.
scenario_run_tresk() {
    (cd "$root/program" && env -u TMPDIR "$WINE" ./tresk.exe "$@")
}
