#!/usr/bin/env bash
# treskctl.exe under Wine as support staff use it on a Windows site: a key pair, a signed
# release published into a fresh store and verified, the hash of a file, a definitions
# document read back. The store format is shared, so the Linux build's treskctl must read
# and verify what the .exe published, and both must agree on hashes and documents.
#   treskctl_under_wine_test.sh TRESKCTL_EXE LINUX_TRESKCTL   (WINEPREFIX set by the caller)
set -euo pipefail
EXE=$1
HOST=$2
WINE=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
root=$(mktemp -d "${TMPDIR:-/tmp}/treskctl-wine-XXXXXX")
trap 'rm -rf "$root"' EXIT
# The Windows name of the same folder (Wine's drive Z: is /), written as a user types it.
wroot="Z:${root//\//\\}"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
# Runs the .exe; its output without the console's carriage returns goes to $root/out and
# $root/err, and the exit status is returned.
exe() {
    local status=0
    "$WINE" "$EXE" "$@" >"$root/out.raw" 2>"$root/err.raw" || status=$?
    tr -d '\r' <"$root/out.raw" >"$root/out"
    tr -d '\r' <"$root/err.raw" >"$root/err"
    return $status
}

exe --version || fail "--version ended with $?"
grep -q "^treskctl " "$root/out" || fail "--version says [$(cat "$root/out")]"

# A key pair made on Windows.
exe keygen "$wroot\\keys" || fail "keygen ended with $?: $(cat "$root/err")"
[ -s "$root/keys/release.key" ] && [ -s "$root/keys/release.pub" ] || fail "keygen made no key pair"
exe keygen "$wroot\\keys" && fail "keygen wrote over an existing key"

# A release with a description beyond ASCII, which must arrive as UTF-8 from the UTF-16
# command line.
source=$root/bron
mkdir -p "$source/program/docs" "$source/data" "$source/database"
printf 'Omnar kantoorpakket\r\nversie 1\r\n' >"$source/program/lees-mij.txt"
printf 'Verslag van het oude jaar\n' >"$source/data/oud verslag.txt"
head -c 300000 /dev/urandom >"$source/program/docs/groot.bin"
printf 'ALTER TABLE klant ADD email TEXT;\n' >"$source/database/email-kolom.sql"
# A zip the updater unpacks: publish opens it as an archive to see that it is one.
(cd "$source/program" && zip -q docs/handboek.zip lees-mij.txt)
printf 'unzip program/docs/handboek.zip\n' >"$source/manifest.txt"
description="Eerste uitgave – café"
exe publish "$wroot\\bron" --store "$wroot\\store" --key "$wroot\\keys\\release.key" \
    --activate 20250101 --description "$description" ||
    fail "publish ended with $?: $(cat "$root/err")"
[ -f "$root/store/releases/1/release.tsv" ] || fail "publish made no release 1"
cmp -s "$source/program/docs/groot.bin" "$root/store/releases/1/files/program/docs/groot.bin" ||
    fail "the stored copy differs from its source"
ls -a "$root/store/releases" | grep -q '^\.publish-' && fail "publish left its scratch folder"

# Nothing changed: a second publish is refused, and the store stays as it was.
exe publish "$wroot\\bron" --store "$wroot\\store" --key "$wroot\\keys\\release.key" &&
    fail "an unchanged source was published again"
grep -q "Nothing changed" "$root/err" || fail "the refusal says [$(cat "$root/err")]"
[ -e "$root/store/releases/2" ] && fail "the refused publish left release 2"
# The source folder itself may be reached through a link; only the names below it may not.
ln -s bron "$root/bron-link"
exe publish "$wroot\\bron-link" --store "$wroot\\store" --key "$wroot\\keys\\release.key" &&
    fail "an unchanged source was published again through a link to it"
grep -q "Nothing changed" "$root/err" || fail "the source through a link: [$(cat "$root/err")]"

# Both builds verify the store the .exe published, with the key the .exe made.
exe verify --key "$wroot\\keys\\release.pub" --store "$wroot\\store" ||
    fail "verify on Windows ended with $?: $(cat "$root/err")"
"$HOST" verify --key "$root/keys/release.pub" --store "$root/store" >"$root/host-verify" 2>&1 ||
    fail "the Linux treskctl does not verify the store: $(cat "$root/host-verify")"
[ "$(cat "$root/out")" = "$(cat "$root/host-verify")" ] ||
    fail "the two verifications differ: [$(cat "$root/out")] [$(cat "$root/host-verify")]"
"$HOST" releases --store "$root/store" >"$root/host-releases" 2>&1 ||
    fail "the Linux treskctl cannot list the releases: $(cat "$root/host-releases")"
grep -qF "$description" "$root/host-releases" ||
    fail "the description did not arrive whole: $(cat "$root/host-releases")"

# A release made on Linux on top, listed alike by the .exe.
printf 'Omnar kantoorpakket\nversie 2\n' >"$source/program/lees-mij.txt"
"$HOST" publish "$source" --store "$root/store" --key "$root/keys/release.key" \
    --description "Tweede" >/dev/null 2>"$root/host-err" ||
    fail "the Linux treskctl cannot publish on top: $(cat "$root/host-err")"
exe releases --store "$wroot\\store" || fail "releases ended with $?: $(cat "$root/err")"
"$HOST" releases --store "$root/store" >"$root/host-releases" 2>&1
diff -u "$root/host-releases" "$root/out" >&2 || fail "the two builds list the releases differently"

# The content hash: the same as the Linux build's for the same bytes, an unreadable file
# named, and the layout of sha256sum.
exe crc "$wroot\\bron\\program\\lees-mij.txt" "$wroot\\bron\\program\\docs\\groot.bin" ||
    fail "crc ended with $?"
"$HOST" crc "$source/program/lees-mij.txt" "$source/program/docs/groot.bin" >"$root/host-crc"
[ "$(cut -c1-8 "$root/out")" = "$(cut -c1-8 "$root/host-crc")" ] ||
    fail "the hashes differ: [$(cat "$root/out")] [$(cat "$root/host-crc")]"
exe crc "$wroot\\geen" && fail "crc of a missing file ended well"
grep -q "^00000000  " "$root/out" && [ -s "$root/err" ] || fail "crc of a missing file: [$(cat "$root/out")]"

# A definitions document read back: the .exe prints the very bytes the Linux build prints,
# from a file and from standard input.
cat >"$root/doc.xml" <<'EOF'
<DEFINITIONS TYPE="TUpdateDefinities"><NAME>DEFINITIONS</NAME></DEFINITIONS>
EOF
"$HOST" check "$root/doc.xml" >"$root/host-check" 2>&1 || fail "the Linux check refuses the document"
"$WINE" "$EXE" check "$wroot\\doc.xml" >"$root/check-file" 2>&1 || fail "check ended with $?"
"$WINE" "$EXE" check - <"$root/host-check" >"$root/check-stdin" 2>&1 || fail "check - ended with $?"
cmp -s "$root/host-check" "$root/check-file" || fail "check prints other bytes than on Linux"
cmp -s "$root/host-check" "$root/check-stdin" || fail "check - prints other bytes than on Linux"

# The PostgreSQL fleet is the Linux service's: refused by name, the password not shown.
exe record --store "$wroot\\store" --database "postgresql://beheer:geheim@db:5432/vloot" &&
    fail "a PostgreSQL database was accepted"
grep -q "PostgreSQL" "$root/err" || fail "the refusal says [$(cat "$root/err")]"
grep -q "geheim" "$root/err" && fail "the refusal shows the password"

# A source file replaced by a link is refused, never followed out of the source.
ln -s /etc/passwd "$source/program/wachtwoorden"
exe publish "$wroot\\bron" --store "$wroot\\store" --key "$wroot\\keys\\release.key" &&
    fail "a source holding a link was published"
grep -q "wachtwoorden.* is reached through a link" "$root/err" || fail "the refusal says [$(cat "$root/err")]"
[ -e "$root/store/releases/3" ] && fail "the refused publish left release 3"

if [ "$failures" -ne 0 ]; then
    echo "--- last output" >&2
    cat "$root/out" "$root/err" >&2
    exit 1
fi
echo "treskctl.exe: keys, a signed release, verification by both builds, hashes and documents alike"
