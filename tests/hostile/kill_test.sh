#!/usr/bin/env bash
# Kills skntool with SIGKILL at random moments while it rewrites a package of a few MB (add,
# set-id, import) or extracts it over existing files, 20 times each. After every kill the
# package is the old one or the new one, byte for byte, and every extracted file is whole;
# the next run of the command succeeds and leaves no temporary file behind.
# Usage: kill_test.sh SKNTOOL
set -u
tool=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
runs=20

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Random bytes do not compress, so that the package holds a few MB.
head -c 1500000 /dev/urandom >big1.bin
head -c 1500000 /dev/urandom >big2.bin
head -c 800000 /dev/urandom >added.bin
# A 1024 x 1024 B15 picture (width and height 0x0400, four unread bytes), turned into a PNG.
{
    printf '\000\004\000\004\000\000\000\000'
    head -c $((2 * 1024 * 1024)) /dev/urandom
} >pic.B15
"$tool" convert pic.B15 pic.B15.png >/dev/null || fail "convert the picture"
rm pic.B15
"$tool" create old.skn big1.bin big2.bin || fail "create the package"
mkdir out

# What the folder must hold once a command has run to its end: its files and nothing else.
expect_listing() {
    local folder=$1 expected=$2 what=$3
    local actual
    actual=$(cd "$folder" && ls -A | LC_ALL=C sort | tr '\n' ' ')
    [ "$actual" = "$expected" ] || fail "$what: the folder holds [$actual], not [$expected]"
}

top_listing=$(printf '%s\n' added.bin big1.bin big2.bin new.skn old.skn out pic.B15.png pkg.skn |
    LC_ALL=C sort | tr '\n' ' ')

# kill_runs NAME ARGS...: ARGS with PKG standing for the package being changed.
kill_runs() {
    local name=$1
    shift
    local args=() arg
    for arg in "$@"; do
        [ "$arg" = PKG ] && arg=pkg.skn
        args+=("$arg")
    done
    cp old.skn pkg.skn
    local start end
    start=$(now_ms)
    "$tool" "${args[@]}" >/dev/null || fail "$name: the reference run"
    end=$(now_ms)
    cp pkg.skn new.skn
    local span=$((end - start + 1)) left=0 i
    for ((i = 1; i <= runs; i++)); do
        cp old.skn pkg.skn
        "$tool" "${args[@]}" >/dev/null 2>&1 &
        local pid=$!
        local delay=$((RANDOM % span))
        sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        if ! cmp -s pkg.skn old.skn && ! cmp -s pkg.skn new.skn; then
            fail "$name: run $i killed after $delay ms left a package that is neither old nor new"
        fi
        [ "$(ls -A | wc -l)" -gt 8 ] && left=$((left + 1))
        cp old.skn pkg.skn
        "$tool" "${args[@]}" >/dev/null || fail "$name: the run after kill $i"
        expect_listing . "$top_listing" "$name after kill $i"
    done
    echo "$name: $runs kills within $span ms; $left left a temporary file until the next run"
}

kill_runs add add PKG added.bin
kill_runs set-id set-id PKG "Another ID for the kill test"
kill_runs import import PKG pic.B15.png

# Extraction over existing files: each one is the old file or the entry, whole.
printf 'old one' >old1
printf 'old two' >old2
"$tool" extract -C out old.skn || fail "extract: the reference run"
cp out/big1.bin new1 && cp out/big2.bin new2
span=0
start=$(now_ms)
"$tool" extract -C out old.skn || fail "extract: the timed run"
span=$(($(now_ms) - start + 1))
left=0
for ((i = 1; i <= runs; i++)); do
    cp old1 out/big1.bin && cp old2 out/big2.bin
    "$tool" extract -C out old.skn >/dev/null 2>&1 &
    pid=$!
    delay=$((RANDOM % span))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    for n in 1 2; do
        if ! cmp -s "out/big$n.bin" "old$n" && ! cmp -s "out/big$n.bin" "new$n"; then
            fail "extract: run $i killed after $delay ms left big$n.bin neither old nor new"
        fi
    done
    [ "$(ls -A out | wc -l)" -gt 2 ] && left=$((left + 1))
    "$tool" extract -C out old.skn || fail "extract: the run after kill $i"
    expect_listing out "big1.bin big2.bin " "extract after kill $i"
done
echo "extract: $runs kills within $span ms; $left left a temporary file until the next run"
