#!/usr/bin/env bash
# Fails when a translation file misses a text of the sources, holds one unfinished, or keeps
# one that the sources no longer have: lupdate brings a copy of each file up to date with the
# sources, and the copy must then be complete.
# Usage: check_ts.sh LUPDATE TS_FOLDER INCLUDE_ROOT SOURCE_FOLDER...
set -u
lupdate=$1 folder=$2 includes=$3
shift 3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
tsFiles=("$folder"/*.ts)
[ -f "${tsFiles[0]}" ] || { echo "FAIL: no .ts file in $folder" >&2; exit 1; }
for ts in "${tsFiles[@]}"; do
    name=$(basename "$ts")
    if grep -q 'type="vanished"\|type="obsolete"' "$ts"; then
        echo "FAIL: $name keeps texts that the sources no longer have:" >&2
        grep -B3 'type="vanished"\|type="obsolete"' "$ts" | sed -n 's/.*<source>\(.*\)<\/source>.*/    \1/p' >&2
        failures=$((failures + 1))
    fi
    cp "$ts" "$work/$name"
    # The document layer's Translate(context, text) is read as Qt's translate.
    "$lupdate" -silent -tr-function-alias translate+=Translate -no-obsolete -locations none \
        -I "$includes" "$@" -ts "$work/$name" >"$work/lupdate.log" 2>&1 ||
        { cat "$work/lupdate.log" >&2; echo "FAIL: lupdate on $name" >&2; exit 1; }
    # A text the tool cannot read (tr() of a variable) would never be translated.
    if grep -qi 'warning\|cannot invoke' "$work/lupdate.log"; then
        cat "$work/lupdate.log" >&2
        echo "FAIL: lupdate warns about the sources" >&2
        failures=$((failures + 1))
    fi
    if grep -q 'type="unfinished"' "$work/$name"; then
        echo "FAIL: $name misses these texts or leaves them unfinished:" >&2
        grep -B4 'type="unfinished"' "$work/$name" | sed -n 's/.*<source>\(.*\)<\/source>.*/    \1/p' >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "every translation file is complete: ${tsFiles[*]##*/}"
