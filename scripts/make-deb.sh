#!/bin/sh
# Builds the Debian package from the CMake install rules, then checks its contents and lintian.
# Usage: make-deb.sh VERSION BUILD_DIR SOURCE_DIR
set -eu
version=$1
build=$2
source=$3
revision=1
umask 022

arch=$(dpkg --print-architecture)
deb="$build/skeinport_${version}-${revision}_${arch}.deb"
stage="$build/deb-root"
doc="$stage/usr/share/doc/skeinport"

# The changelog is written by hand; it must describe this very version.
logged=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
if [ "$logged" != "$version-$revision" ]; then
    echo "packaging/changelog is for $logged, but the build is $version-$revision" >&2
    exit 1
fi

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
# Stripped as Debian's own tools strip, build notes and compiler banners included.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*

# Debian's layout: manual pages and large documents compressed, the licence as copyright.
gzip -9n "$stage"/usr/share/man/man1/*.1 "$doc/README.md"
mv "$doc/LICENSE" "$doc/copyright"
gzip -9nc "$source/packaging/changelog" > "$doc/changelog.Debian.gz"

# dpkg-shlibdeps wants to be run from a source tree; give it a bare one.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir "$shlibs/debian"
printf 'Source: skeinport\n\nPackage: skeinport\nArchitecture: any\n' > "$shlibs/debian/control"
substvars=$(cd "$shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/skeinport" "$stage/usr/bin/send.exe")
depends=$(printf '%s\n' "$substvars" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: skeinport
Version: $version-$revision
Architecture: $arch
Maintainer: The Skeinport developers <skeinport@example.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: lrzsz
Suggests: libasound2
Section: utils
Priority: optional
Description: keyboard-driven file picker that sends files to an Amiga
 Skeinport draws an 80x25 PC colour text screen in the terminal, lists the
 plain files of a folder in pages of four columns by fourteen rows, lets the
 user mark files with the space bar, and on RETURN hands each marked file, one
 at a time, to a sender program that carries it to an Amiga.
 .
 The reference sender, send.exe, copies files into the folder an Amiga
 emulator mounts as a drive, writes them onto an Amiga floppy image or onto an
 Amiga hard disk (a hardfile or RDB image for an emulator, or a card taken from
 an Amiga into a reader), or sends them over a serial cable by ZMODEM (with sz
 from lrzsz).
CONTROL
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k 2) > "$stage/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

# What the package holds, against what it should.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sort | grep -v '^\./$' > "$build/deb-contents"
if ! diff -u "$source/packaging/contents" "$build/deb-contents"; then
    echo "$deb does not hold what packaging/contents lists" >&2
    exit 1
fi
echo "$deb"
lintian --info "$deb"
