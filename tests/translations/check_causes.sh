#!/usr/bin/env bash
# Fails when the plain layers or imaging make a message that the translation tools cannot
# see: a status whose cause is a bare literal with words (after its code and at most a
# subject), or a literal with words joined to a value instead of filled into a template.
# Usage: check_causes.sh SOURCE_ROOT
set -u
cd "$1" || exit 1
sources=$(ls core/*.cpp pictures/*.cpp document/*.cpp imaging/*.cpp editor/*.cpp 2>/dev/null)
# shellcheck disable=SC2086
found=$(perl -0777 -ne '
    my @patterns = (
        qr/ErrorCode::\w+\s*,\s*(?:[\w.]+(?:\([^()]*\))?\s*,\s*)?(?:std::string\(\s*)?"([^"]*[A-Za-z]{2,} [a-z][^"]*)"/,
        qr/"([^"]*[A-Za-z]{2,} [^"]*)"\s*\+\s*(?:std::to_string|SizeText|Quoted|std::string\(|[a-z]\w*\s*[+;)])/,
    );
    for my $pattern (@patterns) {
        while (/$pattern/g) {
            my $line = (substr($_, 0, pos($_)) =~ tr/\n//) + 1;
            print "$ARGV:$line: \"$1\"\n";
        }
    }' $sources)
if [ -n "$found" ]; then
    echo "FAIL: these messages bypass Translate (use FillIn(Translate(\"Context\", \"... %1\"), {...})):" >&2
    echo "$found" >&2
    exit 1
fi
echo "every message of the plain layers and imaging goes through Translate"
