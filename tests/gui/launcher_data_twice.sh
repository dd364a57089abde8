#!/bin/sh
# The data generator run twice gives the same bytes.
set -eu
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$tool" "$work/one"
/usr/bin/python3 "$tool" "$work/two"
diff -r "$work/one" "$work/two"
test -n "$(ls "$work/one/fonts")"
