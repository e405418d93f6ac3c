# shellcheck shell=bash
# The whole system on one machine: a throw-away installation of the suite, a release
# store with two published releases, and tresk-service serving it on a loopback port.
# Sourced by scripts/demo and by the whole-system test, which each pick their own root
# folder and programs:
#   TRESK TRESKCTL TRESK_SERVICE   the built programs
#   root                           the folder that holds everything (made by the caller)
#
# Layout below root:
#   program/          the updater's folder: tresk, treskctl, updates.ini, WSDL.txt
#   data/             the data folder, data/database/ the database folder (kantoor.mdb)
#   registry/         the registry store (HKLM.reg holds the licence)
#   odbc/             odbcinst.ini and odbc.ini (the database's data source)
#   releases/1, /2    what was published, as treskctl publish reads it
#   store/            the service's store
#   service.out, service.log   the service's standard output and request log

SCENARIO_LICENCE=ZRT-DEMO-A
# The program release 2 runs once its files are placed: a shell script, or for the Windows
# build a command script.
SCENARIO_POST_EXEC=${SCENARIO_POST_EXEC:-na-update.sh}

# Every program that the scenario starts sees only this installation's settings.
scenario_environment() {
    export TRESK_REGISTRY_DIR="$root/registry"
    export ODBCSYSINI="$root/odbc"
    export ODBCINI="$root/odbc/odbc.ini"
}

scenario_sqlite_driver() {
    local library
    for library in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so; do
        if [ -e "$library" ]; then
            echo "$library"
            return 0
        fi
    done
    echo "the SQLite3 ODBC driver is missing (package libsqliteodbc; scripts/bootstrap)" >&2
    return 1
}

# REGEDIT4 wants CR LF line ends.
scenario_crlf() {
    sed 's/$/\r/'
}

scenario_make_installation() {
    mkdir -p "$root/program" "$root/data/database" "$root/registry" "$root/odbc"
    cp "$TRESK" "$TRESKCTL" "$root/program/"
    local folder
    for folder in program data data/database; do
        printf '[Update]\nVersionIndex=0\n' >"$root/$folder/updates.ini"
    done

    # The suite as it was installed: files that the releases replace and delete.
    printf 'Omnar kantoorpakket\nversie 1\n' >"$root/program/lees-mij.txt"
    printf 'Verslag van het oude jaar\n' >"$root/data/oud verslag.txt"

    scenario_crlf >"$root/registry/HKLM.reg" <<EOF
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]
"Licentie"="$SCENARIO_LICENCE"
EOF

    local database="$root/data/database/kantoor.mdb"
    sqlite3 "$database" <<'EOF'
CREATE TABLE klanten (id INTEGER PRIMARY KEY, naam TEXT NOT NULL);
INSERT INTO klanten (naam) VALUES ('Bakkerij Jansen'), ('Garage De Vries'), ('Tandarts Bos');
EOF
    printf '[SQLite3]\nDriver=%s\n' "$(scenario_sqlite_driver)" >"$root/odbc/odbcinst.ini"
    printf '[kantoor]\nDriver=SQLite3\nDatabase=%s\nDBQ=%s\n' "$database" "$database" \
        >"$root/odbc/odbc.ini"
}

# Release 1 states the suite as installed and brings one new program file; release 2
# brings every kind of change at once.
scenario_publish_releases() {
    local one="$root/releases/1" two="$root/releases/2"
    mkdir -p "$one/program" "$one/data" "$one/database"
    printf 'Omnar kantoorpakket\nversie 1\n' >"$one/program/lees-mij.txt"
    printf 'Verslag van het oude jaar\n' >"$one/data/oud verslag.txt"
    printf 'lettertypen van het kantoorpakket\n' >"$one/program/lettertypen.dat"
    "$TRESKCTL" publish "$one" --store "$root/store" --description "Basis" >/dev/null

    mkdir -p "$two/program/docs" "$two/data/sjablonen" "$two/database"
    printf 'Omnar kantoorpakket\nversie 2\n' >"$two/program/lees-mij.txt"
    printf 'lettertypen van het kantoorpakket\n' >"$two/program/lettertypen.dat"
    printf 'Geachte heer, mevrouw,\n' >"$two/data/sjablonen/brief.txt"

    local manual="$root/releases/handboek"
    mkdir -p "$manual/hoofdstuk-1" "$manual/hoofdstuk-2/schermen"
    printf 'Inleiding\n' >"$manual/hoofdstuk-1/inleiding.txt"
    printf 'Het hoofdscherm\n' >"$manual/hoofdstuk-2/schermen/hoofdscherm.txt"
    (cd "$manual" && zip -qr "$two/program/docs/handboek.zip" hoofdstuk-1 hoofdstuk-2)

    # Runs in the updater's session once every file is placed.
    if [ "$SCENARIO_POST_EXEC" = na-update.cmd ]; then
        printf '@>"%%~dp0na-update.txt" echo na-update.cmd ran after release 2\r\n' \
            >"$two/program/na-update.cmd"
    else
        cat >"$two/program/na-update.sh" <<'EOF'
#!/bin/sh
echo "na-update.sh ran after release 2" >"$(dirname "$0")/na-update.txt"
EOF
    fi

    cat >"$two/database/email-kolom.ini" <<'EOF'
[info]
aantal=1
db=kantoor

[Query1]
Tekst=Klanten krijgen een e-mailadres
QryAccess=ALTER TABLE klanten ADD COLUMN email TEXT
EOF

    cat >"$two/manifest.txt" <<EOF
unzip program/docs/handboek.zip
post-exec program/$SCENARIO_POST_EXEC
delete data/oud verslag.txt
EOF
    "$TRESKCTL" publish "$two" --store "$root/store" --description "Handboek en e-mail" >/dev/null
}

# Starts the service on a free loopback port and points the installation at it.
# Sets SCENARIO_SERVICE_PID and SCENARIO_SERVICE_URL.
scenario_start_service() {
    # There before the service writes to it: the wait below reads it from the start.
    : >"$root/service.out"
    "$TRESK_SERVICE" --store "$root/store" --listen 127.0.0.1:0 \
        >"$root/service.out" 2>"$root/service.log" </dev/null &
    SCENARIO_SERVICE_PID=$!
    # It prints where it listens once it does; a loaded machine gets ten seconds.
    for _ in $(seq 200); do
        grep -q 'listening on' "$root/service.out" && break
        kill -0 "$SCENARIO_SERVICE_PID" 2>/dev/null || break
        sleep 0.05
    done
    SCENARIO_SERVICE_URL=$(sed -n 's/.*listening on \(http:[^,]*\),.*/\1/p' "$root/service.out")
    if [ -z "$SCENARIO_SERVICE_URL" ]; then
        echo "tresk-service did not start:" >&2
        cat "$root/service.out" "$root/service.log" >&2
        return 1
    fi
    printf '%s/soap/ITreskWebservice' "$SCENARIO_SERVICE_URL" >"$root/program/WSDL.txt"
}

scenario_stop_service() {
    if [ -n "${SCENARIO_SERVICE_PID:-}" ]; then
        kill -TERM "$SCENARIO_SERVICE_PID" 2>/dev/null || true
        wait "$SCENARIO_SERVICE_PID" 2>/dev/null || true
        SCENARIO_SERVICE_PID=
    fi
}

# Runs tresk as a workstation would, from its own folder; its exit status is returned.
# Without a display it runs on the console.
scenario_run_tresk() {
    (cd "$root/program" && ./tresk "$@")
}

scenario_index() {
    sed -n 's/^VersionIndex=\([0-9]*\).*/\1/p' "$root/$1/updates.ini"
}

scenario_indexes() {
    echo "program $(scenario_index program), data $(scenario_index data)," \
        "database $(scenario_index data/database)"
}

# One line per file of the installation with its content hash: what a run changed.
scenario_files() {
    (cd "$root" && find program data -type f ! -name tresk_cachelog.txt -print0 |
        sort -z | xargs -0 sha256sum | sed 's/^\(.\{12\}\)[^ ]*/\1/')
}

scenario_columns() {
    sqlite3 "$root/data/database/kantoor.mdb" "SELECT name FROM pragma_table_info('klanten')" |
        paste -sd' '
}
