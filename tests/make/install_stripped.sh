#!/bin/sh
# make install puts the programs in PREFIX/bin stripped, as the package has them.
# Usage: install_stripped.sh REPOSITORY BUILD_DIR
set -u
repo=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The install step alone, from the build the tests run in.
if ! make -s -C "$repo" -o build install BUILD="$build" PREFIX="$scratch" > "$scratch/log" 2>&1; then
    cat "$scratch/log"
    exit 1
fi
status=0
for program in skeinport send.exe; do
    sections=$(readelf -S --wide "$scratch/bin/$program" | grep -oE '\.(symtab|debug_[a-z]+)' | sort -u)
    if [ -n "$sections" ]; then
        echo "bin/$program is installed unstripped:" $sections
        status=1
    fi
done
exit $status
