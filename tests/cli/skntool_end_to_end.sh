#!/bin/sh
# Runs the installed-form skntool as a build script would: exit statuses and files on disk.
set -u
tool="$1"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

printf 'abc' >a.txt
printf '[skin]\n' >skin.ini
"$tool" create p.skn a.txt skin.ini || fail "create"
[ "$("$tool" list p.skn)" = "a.txt
skin.ini" ] || fail "list"

mkdir out
"$tool" extract -C out p.skn || fail "extract"
printf 'abc\000\000' | cmp -s - out/a.txt || fail "extracted bytes of a.txt"
printf '[skin]\n\000\000' | cmp -s - out/skin.ini || fail "extracted bytes of skin.ini"

cp p.skn before.skn
"$tool" remove p.skn nothing 2>err.txt
[ $? -eq 1 ] || fail "remove of an unknown name must exit 1"
grep -q '^skntool: p.skn: ' err.txt || fail "remove message: $(cat err.txt)"
cmp -s p.skn before.skn || fail "remove of an unknown name changed the package"

[ -z "$("$tool" check p.skn)" ] || fail "check of a sound package must print nothing"
printf '[Skin]\r\nBack=bg.b15\r\n' >check.ini
"$tool" create c.skn check.ini || fail "create c.skn"
"$tool" check c.skn >out.txt
[ $? -eq 1 ] || fail "check with a missing picture must exit 1"
[ "$(cat out.txt)" = 'c.skn: check.ini:2: error: no entry named "bg.b15"' ] ||
    fail "check line: $(cat out.txt)"
"$tool" check --json c.skn >out.json
[ $? -eq 1 ] || fail "check --json with a missing picture must exit 1"
grep -q '^  {"severity": "error", "entry": 1, "name": "check.ini", "line": 2,' out.json ||
    fail "check --json: $(cat out.json)"
"$tool" check 2>err.txt
[ $? -eq 2 ] || fail "check without a package must exit 2"

"$tool" frobnicate p.skn 2>err.txt
[ $? -eq 2 ] || fail "an unknown command must exit 2"
grep -q '^usage:' err.txt || fail "usage text missing"

"$tool" --help | grep -q '^  skntool verify PACKAGE' || fail "help"
exit 0
