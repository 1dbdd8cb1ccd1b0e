#!/bin/sh
# scripts/install-deps.sh run as a user with packages missing names them and the very command,
# argument included, that installs them as root.
# Usage: install_deps_as_user.sh REPOSITORY
set -u
repo=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A user's machine where nothing is installed: id and dpkg-query stand-ins ahead on PATH.
printf '#!/bin/sh\necho 1000\n' > "$scratch/id"
printf '#!/bin/sh\nexit 1\n' > "$scratch/dpkg-query"
chmod +x "$scratch/id" "$scratch/dpkg-query"
status=0
for what in "" bench fuzz deb; do
    (cd "$repo" && PATH="$scratch:$PATH" sh scripts/install-deps.sh $what) > /dev/null 2> "$scratch/err"
    code=$?
    wanted="sudo sh scripts/install-deps.sh${what:+ $what}"
    if [ $code -ne 1 ] || [ "$(tail -1 "$scratch/err")" != "Install them as root, for example: $wanted" ]; then
        echo "install-deps.sh $what (status $code) did not name '$wanted':"
        cat "$scratch/err"
        status=1
    fi
done
exit $status
