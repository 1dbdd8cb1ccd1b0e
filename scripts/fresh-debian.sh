#!/bin/sh
# Runs a command in a minimal Debian of this machine's release, made with debootstrap, in a
# fresh clone of this repository's committed HEAD: what a new machine with nothing installed
# makes of the project's own set-up.
#
# Usage, as root: scripts/fresh-debian.sh [--share DIR] [--] COMMAND
#
#   COMMAND runs under /bin/sh in /root/project, the clone, as root, with a clean
#   environment (HOME, PATH, TERM) and no standard input. The system holds Debian's minbase
#   and git, make and ca-certificates: the project installs the rest itself
#   (scripts/install-deps.sh), through this machine's apt sources, copied in.
#   --share DIR   DIR is copied in as /root/shared, for files COMMAND needs (a package).
#
#   The base system is made once and kept as a tarball in FRESH_CACHE (default
#   /var/cache/skeinport-fresh); FRESH_REBUILD=1 makes it again. FRESH_TIMEOUT bounds
#   COMMAND in seconds (default 3600). Exit status: COMMAND's own, 124 when it ran out of
#   time, 125 when the system could not be made.
set -eu

share=""
while [ $# -gt 0 ]; do
    case $1 in
    --share) share=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "fresh-debian: unknown option $1" >&2; exit 125 ;;
    *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: scripts/fresh-debian.sh [--share DIR] [--] COMMAND" >&2
    exit 125
fi
command=$*
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-debian: making a Debian system needs root: sudo $0 ..." >&2
    exit 125
fi
for tool in debootstrap git chroot mount umount tar; do
    command -v $tool > /dev/null || {
        echo "fresh-debian: $tool is missing (sudo sh scripts/install-deps.sh fresh)" >&2
        exit 125
    }
done

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
. /etc/os-release
suite=$VERSION_CODENAME
arch=$(dpkg --print-architecture)
# The mirror this machine's apt uses for its release, so that the new system comes from the
# same place as everything else here.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
    awk -v s="$suite" '$2 == s { print $1; exit }')
mirror=${mirror:-http://deb.debian.org/debian/}
cache=${FRESH_CACHE:-/var/cache/skeinport-fresh}
base="$cache/$suite-$arch-minbase.tar.gz"

root=""
# Ends what COMMAND left running in the system, unmounts what was mounted, and removes the
# system only once nothing is mounted in it: a bind of /dev left there would be removed too.
clean_up() {
    status=$?
    trap - EXIT INT TERM HUP
    [ -n "$root" ] || exit $status
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for m in $(awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts |
        sort -r); do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    if awk -v r="$root" '$2 == r || index($2, r "/") == 1 { found = 1 } END { exit !found }' \
        /proc/self/mounts
    then
        echo "fresh-debian: $root is still mounted; left in place" >&2
    else
        rm -rf "$root"
    fi
    exit $status
}
trap clean_up EXIT
trap 'exit 125' INT TERM HUP

if [ ! -f "$base" ] || [ "${FRESH_REBUILD:-}" = 1 ]; then
    echo "fresh-debian: making the base system of $suite from $mirror (once)"
    mkdir -p "$cache"
    made=$(mktemp -d "$cache/make.XXXXXX")
    if ! debootstrap --variant=minbase --include=git,make,ca-certificates "$suite" "$made" \
        "$mirror" > "$made.log" 2>&1; then
        tail -20 "$made.log" >&2
        rm -rf "$made" "$made.log"
        exit 125
    fi
    tar -C "$made" -czf "$base.new" . && mv "$base.new" "$base"
    rm -rf "$made" "$made.log"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian.XXXXXX")
tar -C "$root" -xzf "$base"
# Its / as a system's, after the tarball's "." (mktemp's 0700) was restored on it: that would
# shut every user but root out of everything.
chmod 755 "$root"
# What the network and apt need, as this machine has them: its sources and their keys.
cp /etc/resolv.conf /etc/hosts "$root/etc/"
rm -rf "$root/etc/apt/sources.list" "$root/etc/apt/sources.list.d"
cp -r /etc/apt/sources.list.d "$root/etc/apt/"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
cp -r /etc/apt/trusted.gpg.d "$root/etc/apt/"
[ -d /etc/apt/keyrings ] && cp -r /etc/apt/keyrings "$root/etc/apt/"
mkdir -p "$root/usr/share/keyrings"
cp /usr/share/keyrings/*.gpg "$root/usr/share/keyrings/" 2>/dev/null || true

mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs shm "$root/dev/shm"

git -c advice.detachedHead=false clone -q "$repo" "$root/root/project"
[ -n "$share" ] && cp -r "$share" "$root/root/shared"

echo "fresh-debian: running in $suite at $(git -C "$repo" rev-parse --short HEAD): $command"
set +e
timeout "${FRESH_TIMEOUT:-3600}" chroot "$root" /usr/bin/env -i HOME=/root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" \
    /bin/sh -c "cd /root/project && $command" < /dev/null
status=$?
set -e
echo "fresh-debian: status $status"
exit $status
