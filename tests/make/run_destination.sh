#!/bin/sh
# make run makes the demo's own folder for the sender, and never a destination the user names,
# which may be meant as an image, a card or a serial line.
# Usage: run_destination.sh REPOSITORY
set -u
repo=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The recipe of make run, in a scratch tree: its build step skipped and skeinport a stand-in
# that says which destination it was given.
mkdir -p "$scratch/build" "$scratch/demo"
printf '#!/bin/sh\necho "$SKEINPORT_DEST" > "%s/given"\n' "$scratch" > "$scratch/build/skeinport"
chmod +x "$scratch/build/skeinport"
status=0

run() { # the environment's SKEINPORT_DEST, then make's own arguments
    rm -f "$scratch/given"
    (cd "$scratch" && SKEINPORT_DEST=$1 && export SKEINPORT_DEST && shift &&
        make -s -f "$repo/Makefile" -o build run "$@") > "$scratch/log" 2>&1
}
fail() { echo "$1"; cat "$scratch/log"; status=1; }

run "" || fail "make run failed"
[ -d "$scratch/build/amiga-drive" ] || fail "the demo folder build/amiga-drive was not made"
[ "$(cat "$scratch/given" 2>/dev/null)" = "$scratch/build/amiga-drive" ] ||
    fail "skeinport was not given the demo folder"

# Each a destination the user names; none may be made, whatever its name says it is.
for named in "$scratch/amiga/transfer.adf" "$scratch/work.hdf" "$scratch/new-folder"; do
    run "$named"
    [ ! -e "$named" ] && [ ! -e "$scratch/amiga" ] || fail "make run made $named"
    [ "$(cat "$scratch/given" 2>/dev/null)" = "$named" ] || fail "skeinport was not given $named"
    run "" DEST="$named"
    [ ! -e "$named" ] || fail "make run DEST=$named made it"
done
exit $status
