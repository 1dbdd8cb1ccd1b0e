#!/bin/sh
# Fails when a test binary lists a parameter as raw bytes: each parameter of a table of cases
# prints as what it stands for, in the listing and in every failure.
status=0
for binary in "$@"; do
    raw=$("$binary" --gtest_list_tests | grep -- '-byte object <')
    if [ -n "$raw" ]; then
        echo "$binary lists parameters as bytes; give their type a PrintTo:"
        echo "$raw"
        status=1
    fi
done
exit $status
