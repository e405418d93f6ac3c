#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts the built tresk.exe and
# treskctl.exe into the chosen program folder and registers its uninstaller; the
# uninstaller removes what the installer put there and leaves the suite's own files.
#   check_windows_installer.sh INSTALLER TRESK_EXE TRESKCTL_EXE   (WINEPREFIX set by the caller)
set -euo pipefail
installer=$1
built=$2
built_ctl=$3
WINE=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
folder=$(mktemp -d "${TMPDIR:-/tmp}/tresk-installer-XXXXXX")
trap 'rm -rf "$folder"' EXIT
windows_folder="Z:${folder//\//\\}"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk'

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

printf '[Update]\r\nVersionIndex=3\r\n' >"$folder/updates.ini"
"$WINE" "$installer" /S "/D=$windows_folder" || fail "the silent install ended with $?"
/usr/lib/wine/wineserver -w
cmp -s "$built" "$folder/tresk.exe" || fail "the installed tresk.exe is not the built one"
cmp -s "$built_ctl" "$folder/treskctl.exe" || fail "the installed treskctl.exe is not the built one"
[ -f "$folder/tresk-uninstall.exe" ] || fail "no uninstaller"
"$WINE" reg query "$key" /v InstallLocation | tr -d '\r' | grep -qF "$windows_folder" ||
    fail "the uninstaller is not registered with the install folder"
version=$(cd "$folder" && "$WINE" ./tresk.exe --version | tr -d '\r')
[[ "$version" == "tresk "* ]] || fail "the installed tresk.exe answers [$version]"
version=$(cd "$folder" && "$WINE" ./treskctl.exe --version | tr -d '\r')
[[ "$version" == "treskctl "* ]] || fail "the installed treskctl.exe answers [$version]"

# _? keeps the uninstaller in place, so that it runs to its end before this returns.
"$WINE" "$folder/tresk-uninstall.exe" /S "_?=$windows_folder" || fail "the uninstall ended with $?"
/usr/lib/wine/wineserver -w
[ -e "$folder/tresk.exe" ] && fail "the uninstall left tresk.exe"
[ -e "$folder/treskctl.exe" ] && fail "the uninstall left treskctl.exe"
[ -f "$folder/updates.ini" ] || fail "the uninstall removed the suite's updates.ini"
if "$WINE" reg query "$key" >/dev/null 2>&1; then fail "the uninstall left its registry key"; fi
echo "installer: installed, registered and removed again; the suite's files stayed"
