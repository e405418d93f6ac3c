#!/usr/bin/env bash
# Builds the Debian packages of a build folder with CPack and checks them: each package's
# file list, its control data (dependencies found, the service's maintainer scripts and
# unit), lintian (no error, no warning) and that the programs inside start. The checked
# packages are left in BUILD_DIR/packages.
#   check_packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tresk-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    exit 1
}
arch=$(dpkg --print-architecture)

check_package() {  # package name, libraries it must depend on, expected files (sorted)
    local deb="$work/out/$1_${version}_${arch}.deb"
    if [ ! -f "$deb" ]; then
        fail "$deb was not built; built: $(ls "$work/out")"
        return
    fi
    local files
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|' | sort)
    [ "$files" = "$3" ] || fail "$1 holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$3"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    # Filled in from the programs' libraries, not written by hand.
    for library in $2; do
        grep -q "$library" <<<"$depends" || fail "$1 does not depend on $library: $depends"
    done
    dpkg-deb -x "$deb" "$work/root-$1"
    dpkg-deb -e "$deb" "$work/control-$1"
}

check_package tresk "libc6 libcurl libodbc libzip treskctl" "/usr/lib/tresk/tresk
/usr/share/doc/tresk/README.md
/usr/share/doc/tresk/changelog.gz
/usr/share/doc/tresk/copyright
/usr/share/man/man1/tresk.1.gz"
check_package treskctl "libc6 libcurl libzip" "/usr/bin/treskctl
/usr/share/doc/treskctl/README.md
/usr/share/doc/treskctl/changelog.gz
/usr/share/doc/treskctl/copyright
/usr/share/man/man1/treskctl.1.gz"
check_package tresk-service "libc6 libmicrohttpd libsqlite3 treskctl" "/usr/bin/tresk-service
/usr/lib/systemd/system/tresk-service.service
/usr/share/doc/tresk-service/README.md
/usr/share/doc/tresk-service/changelog.gz
/usr/share/doc/tresk-service/copyright
/usr/share/man/man8/tresk-service.8.gz
/usr/share/tresk-service/licences.txt"

# A server gets treskctl without the desktop's libraries.
for package in treskctl tresk-service; do
    if dpkg-deb -f "$work/out/${package}_${version}_${arch}.deb" Depends | grep -q 'libqt'; then
        fail "$package depends on Qt"
    fi
done

# Debian's own checks: nothing above "info" (lintian does not like to run as root, but
# does).
for deb in "$work"/out/*.deb; do
    findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
    [ -z "$findings" ] || fail "lintian on $(basename "$deb"):"$'\n'"$findings"
done

# Away from the user's registry store and folders, and bounded: a program that took
# --version for a session would otherwise look for its service.
mkdir -p "$work/run/registry"
starts() {  # expected first line, program, arguments
    local expected=$1 output
    shift
    output=$(cd "$work/run" && TRESK_REGISTRY_DIR="$work/run/registry" TRESK_DEBUG=0 \
        timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" 2>&1 </dev/null) ||
        fail "$* exited with $?: $output"
    [ "$(head -n1 <<<"$output")" = "$expected" ] || fail "$*: expected \"$expected\", got \"$output\""
}
starts "tresk $version" "$work/root-tresk/usr/lib/tresk/tresk" --version
starts "treskctl $version" "$work/root-treskctl/usr/bin/treskctl" --version
starts "tresk-service $version" "$work/root-tresk-service/usr/bin/tresk-service" --version

control="$work/control-tresk-service"
for script in postinst prerm postrm; do
    if [ -x "$control/$script" ]; then
        sh -n "$control/$script" || fail "$script does not parse"
    else
        fail "tresk-service has no executable $script"
    fi
done
grep -q 'useradd --system' "$control/postinst" || fail "postinst does not create the user"
unit="$work/root-tresk-service/usr/lib/systemd/system/tresk-service.service"
grep -qx 'User=tresk-service' "$unit" || fail "the unit does not run as tresk-service"
grep -q '^ExecStart=/usr/bin/tresk-service --store /var/lib/tresk-service ' "$unit" ||
    fail "the unit does not serve /var/lib/tresk-service"
# The hardening an administrator expects of a network service, the store writable.
for setting in NoNewPrivileges=yes ProtectSystem=strict ReadWritePaths=/var/lib/tresk-service \
    PrivateTmp=yes MemoryMax= TasksMax= Restart=on-failure; do
    grep -q "^$setting" "$unit" || fail "the unit lacks $setting"
done
# The licence list template is not put in force by the installation.
if grep -q 'licences.txt' "$control/postinst"; then
    fail "postinst touches the licence list"
fi
if grep -h 'systemctl' "$control/postinst" "$control/prerm" "$control/postrm" |
    grep -v 'daemon-reload' | grep -q .; then
    fail "a maintainer script calls systemctl"
fi

[ "$failures" -eq 0 ] || exit 1
rm -rf "$build/packages"
mkdir -p "$build/packages"
cp "$work"/out/*.deb "$build/packages/"
echo "packages: tresk, treskctl and tresk-service $version built and checked, in $build/packages"
