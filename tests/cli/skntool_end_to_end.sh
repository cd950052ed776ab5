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
grep -q '^{"findings":\[{"severity":"error","entry":1,"name":"check.ini","line":2,' out.json ||
    fail "check --json: $(cat out.json)"
"$tool" check 2>err.txt
[ $? -eq 2 ] || fail "check without a package must exit 2"

"$tool" frobnicate p.skn 2>err.txt
[ $? -eq 2 ] || fail "an unknown command must exit 2"
grep -q '^usage:' err.txt || fail "usage text missing"

"$tool" --help | grep -q '^  skntool verify PACKAGE' || fail "help"
"$tool" extract --help | grep -q '^usage: skntool extract ' || fail "extract --help"

# Streams: a package on standard input, an entry to standard output, a full disk reported.
[ "$("$tool" list - <p.skn)" = "a.txt
skin.ini" ] || fail "list of standard input"
"$tool" extract -p p.skn 'a.*' >stdout.bin || fail "extract -p of a pattern"
printf 'abc\000\000' | cmp -s - stdout.bin || fail "extract -p wrote other bytes"
if [ -w /dev/full ]; then
    "$tool" list p.skn >/dev/full 2>err.txt
    [ $? -eq 1 ] || fail "a full standard output must exit 1"
    grep -q '^skntool: standard output: ' err.txt || fail "full disk message: $(cat err.txt)"
fi

# skntool starts without Qt: the picture commands run in the image tool.
if command -v readelf >/dev/null; then
    readelf -d "$tool" | grep 'NEEDED' | grep -qi 'qt' && fail "skntool links Qt"
fi

# The picture commands come with the Qt build only.
if "$tool" --help | grep -q '^  skntool convert '; then
    # A 2 x 1 B15: red and white; bytes 4 to 7 and bit 15 set, which encoding clears.
    printf '\002\000\001\000\245\245\132\132\037\200\377\377' >pic.B15
    printf '\002\000\001\000\000\000\000\000\037\000\377\177' >expected.B15
    [ "$("$tool" convert pic.B15 pic.png)" = "pic.png: exact" ] || fail "convert to png"
    [ "$("$tool" convert pic.png again.B15)" = "again.B15: exact" ] || fail "convert to B15"
    cmp -s again.B15 expected.B15 || fail "converted B15 bytes"
    cp pic.png pic.B15.png
    [ "$("$tool" import p.skn pic.B15.png)" = "pic.B15: exact" ] || fail "import"
    "$tool" import p.skn pic.B15.png 2>err.txt
    [ $? -eq 1 ] || fail "import of a present entry must exit 1"
    mkdir pictures
    [ "$("$tool" export -C pictures p.skn)" = "pictures/pic.B15.png: exact" ] || fail "export"
    "$tool" convert pictures/pic.B15.png exported.B15 >/dev/null || fail "convert export"
    cmp -s exported.B15 expected.B15 || fail "exported picture"
    # An image that is no regular file is refused at once: nothing opens the FIFO's other end,
    # and timeout ends a command that would wait on it (status 124).
    mkfifo fifo.png
    mkdir folder.png
    for args in "import p.skn fifo.png" "convert fifo.png out.png" "import p.skn folder.png" \
        "convert folder.png out.png"; do
        # shellcheck disable=SC2086
        timeout 60 "$tool" $args 2>err.txt
        status=$?
        [ "$status" -eq 1 ] || fail "$args must exit 1 at once, not $status"
        case $args in
            *fifo*) cause="fifo.png: is not a regular file" ;;
            *) cause="folder.png: is a folder, not a file" ;;
        esac
        [ "$(cat err.txt)" = "skntool: $cause" ] || fail "$args: $(cat err.txt)"
    done
    [ ! -e out.png ] || fail "a refused convert wrote its output"
fi
exit 0
