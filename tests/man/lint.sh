#!/bin/sh
# The manual pages: no complaint from groff or mandoc, and the version the build was given.
# Usage: lint.sh VERSION PAGE...
set -u
version=$1
shift
status=0
for page in "$@"; do
    out=$(groff -man -ww -z "$page" 2>&1; mandoc -T lint "$page" 2>&1)
    if [ -n "$out" ]; then
        printf '%s\n' "$out"
        status=1
    fi
    for named in $(grep -o 'skeinport [0-9][0-9.]*' "$page" | sort -u | tr ' ' '_'); do
        if [ "$named" != "skeinport_$version" ]; then
            echo "$page: names $named, but the version is $version"
            status=1
        fi
    done
done
exit $status
