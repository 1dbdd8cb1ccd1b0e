#!/bin/sh
# Runs clang-tidy, with the checks in .clang-tidy, over the sources of Skeinport, send.exe,
# their tests and the tests' kit as BUILD compiles them. With CI set, a finding fails, as a
# compiler warning does.
set -eu
build=$1
cd "$(dirname "$0")/.."
strict=""
[ -n "${CI:-}" ] && strict="--warnings-as-errors=*"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
find src sender tests testkit -name '*.cpp' | sort |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet $strict >"$out" 2>&1 || status=$?
# clang-tidy counts the warnings it suppressed in system headers: not findings.
grep -v '^[0-9]* warnings\{0,1\} \(and [0-9]* errors\{0,1\} \)\{0,1\}generated\.$' "$out" || true
exit $status
