#!/bin/sh
# Builds the package from the committed HEAD, installs it into a fresh minimal Debian and
# uses it there: the version, the manual page, and send.exe delivering into a folder.
# Usage, as root: scripts/test-deb-fresh.sh
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

# The package is built from a clone, so that only what is committed goes in, and handed to
# the fresh system, which installs it without building anything itself.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -c advice.detachedHead=false clone -q "$here" "$work/project"
mkdir "$work/shared"
echo "building the package from $(git -C "$work/project" rev-parse --short HEAD)"
if ! make -C "$work/project" deb JOBS=4 > "$work/deb.log" 2>&1; then
    cat "$work/deb.log"
    exit 1
fi
cp "$work"/project/build-deb/skeinport_*.deb "$work/shared/"
packaged=$(dpkg-deb -f "$work"/shared/skeinport_*.deb Version)

sh "$here/scripts/fresh-debian.sh" --share "$work/shared" -- "version=${packaged%-*}"'
set -eu
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq man-db /root/shared/skeinport_*.deb \
    > /tmp/install.log || { cat /tmp/install.log; exit 1; }
set -x
test "$(skeinport --version)" = "skeinport $version"
skeinport --help | grep -q "^usage: skeinport"
skeinport /nowhere 2> /tmp/refused && exit 1 || test $? = 1
grep -q "^skeinport: cannot start in ./nowhere.: no such folder$" /tmp/refused
test "$(man -w skeinport)" = /usr/share/man/man1/skeinport.1.gz
test "$(man -w send.exe)" = /usr/share/man/man1/send.exe.1.gz
man -P cat skeinport | grep -q "SKEINPORT_STATUS_FD"
test -f /usr/share/doc/skeinport/copyright
command -v sz
test "$(send.exe --version)" = "send.exe $version"
mkdir /tmp/drive /tmp/files
SKEINPORT_DEST=/tmp/drive send.exe --check | grep -q "^folder /tmp/drive: "
printf "for the Amiga\n" > /tmp/files/note.txt
cd /tmp/files
SKEINPORT_DEST=/tmp/drive send.exe note.txt
cmp /tmp/files/note.txt /tmp/drive/note.txt
set +x
echo "the package works on a fresh system"
'
