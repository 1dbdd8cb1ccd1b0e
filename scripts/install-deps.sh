#!/bin/sh
# Installs the Debian packages that building, testing and running Skeinport need.
set -eu

packages="g++ make cmake pkg-config libncurses-dev libgtest-dev libvterm-dev libasound2-dev lrzsz unadf valgrind strace procps groff mandoc locales clang-tidy python3 dpkg-dev"
# `install-deps.sh fuzz`, `bench`, `deb` or `fresh`: what the fuzzers, the benchmark, the
# Debian package or scripts/fresh-debian.sh need besides.
case "${1:-}" in
fuzz) packages="clang libclang-rt-14-dev" ;;
bench) packages="nnn fzf vifm mc python3 ncurses-term" ;;
deb) packages="lintian" ;;
fresh) packages="debootstrap git" ;;
esac

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Skeinport needs these Debian packages:$missing" >&2
    echo "Install them as root, for example: sudo sh $0${1:+ $1}" >&2
    exit 1
fi
echo "Installing:$missing"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
