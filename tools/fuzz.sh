#!/usr/bin/env bash
# Fuzzes every libFuzzer target on one core each, several targets side by side, starting from
# the committed seed corpus, and prints each target's executions. The fuzzing takes about
# SKN_FUZZ_SECONDS of wall time (default 180) on any machine: the targets run in rounds of as
# many as run at once, and each round gets an equal share, at least 10 seconds
# (SKN_FUZZ_TARGET_SECONDS sets a target's time itself): 60 seconds a target on 15 cores
# (three rounds of seven), 12 on two (fifteen rounds of one).
# The timed run is the fast build, whose UBSan checks trap; an input that crashes, traps, takes more than a second or holds more than
# 256 MiB fails it. Then every input that the run kept, and the seeds, is replayed under
# AddressSanitizer and UBSan with their full reports, where a leak or an allocation of more
# than 256 MiB fails too. Inputs may grow to 1 MiB. New inputs go to a scratch folder, not
# into the repository, or to SKN_FUZZ_KEEP/NAME when that names a folder (for
# tools/fuzz-coverage.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
wall=${SKN_FUZZ_SECONDS:-180}
for kind in undefined address; do
    CC=clang CXX=clang++ cmake -S . -B "build-fuzz-$kind" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKN_LIBFUZZER=ON -DSKN_FUZZ_SANITIZER="$kind" >/dev/null
    cmake --build "build-fuzz-$kind"
done
# Absolute, since the command line's target works in a folder of its own.
root=$PWD
scratch=$(mktemp -d)
# The files that targets write go to a memory file system where there is one: a journal that
# stalls under other disk work would otherwise turn a file's removal into a timeout.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch" "$work"' EXIT

# One target: its log and artifacts go to the scratch folder, its status to $scratch/NAME.rc.
run() {
    local target=$1 name=${1##*/fuzz_} rc=0
    local found="$scratch/$name"
    [ -n "${SKN_FUZZ_KEEP:-}" ] && found="$(realpath -m "$SKN_FUZZ_KEEP")/$name"
    mkdir -p "$found"
    TMPDIR="$work" QT_QPA_PLATFORM=offscreen \
    "$target" -max_total_time="$seconds" -timeout=1 -max_len=1048576 -rss_limit_mb=256 \
        -dict="$root/fuzz/skn.dict" -artifact_prefix="$scratch/$name-" \
        -print_final_stats=1 "$found" "$root/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1 ||
        rc=$?
    echo "$rc" >"$scratch/$name.rc"
}

targets=(build-fuzz-undefined/fuzz/fuzz_*)
# Half the cores at most, and half the targets: they share the processor's cache, and fewer
# side by side keep each one's time its own.
cores=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
perRound=$(( (${#targets[@]} + 1) / 2 ))
parallel=${SKN_FUZZ_JOBS:-$(( cores < perRound ? cores : perRound ))}
rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
seconds=${SKN_FUZZ_TARGET_SECONDS:-$(( wall / rounds ))}
[ "$seconds" -ge 10 ] || seconds=10
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
    name=${target##*/fuzz_}
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
    printf '%-10s %12s executions\n' "$name" "${runs:-?}"
    if [ "$(cat "$scratch/$name.rc")" != 0 ]; then
        failed=1
        echo "fuzz target $name failed:"
        tail -n 60 "$scratch/$name.log"
        for crash in "$scratch/$name"-*; do
            [ -e "$crash" ] || continue
            echo "input: $crash"
            xxd "$crash" | head -20
            echo "the same input under AddressSanitizer and UBSan:"
            TMPDIR="$work" QT_QPA_PLATFORM=offscreen "$root/build-fuzz-address/fuzz/fuzz_$name" \
                "$crash" 2>&1 | tail -n 40 || true
        done
    fi
done
# Every input the run kept, and the seeds, once more under AddressSanitizer.
if [ "$failed" = 0 ]; then
    for target in "${targets[@]}"; do
        name=${target##*/fuzz_}
        found="$scratch/$name"
        [ -n "${SKN_FUZZ_KEEP:-}" ] && found="$SKN_FUZZ_KEEP/$name"
        if ! ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TMPDIR="$work" \
            LSAN_OPTIONS=suppressions="$root/tools/lsan.supp" QT_QPA_PLATFORM=offscreen \
            "$root/build-fuzz-address/fuzz/fuzz_$name" -runs=0 -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb=256 "$(realpath "$found")" "$root/fuzz/corpus/$name" \
            >"$scratch/$name.replay.log" 2>&1
        then
            failed=1
            echo "replaying $name under AddressSanitizer failed:"
            tail -n 60 "$scratch/$name.replay.log"
        else
            printf '%-10s %12s inputs replayed under AddressSanitizer\n' "$name" \
                "$(find "$found" "fuzz/corpus/$name" -type f | wc -l)"
        fi
    done
fi
# The extraction target's folder goes with its run; anything else left in the targets'
# folder's top level was left by a target.
leftover=$(find "$work" -mindepth 1 -maxdepth 1 | head -5)
if [ -n "$leftover" ]; then
    echo "fuzz targets left files behind: $leftover"
    failed=1
fi
exit "$failed"
