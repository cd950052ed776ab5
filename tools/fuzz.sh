#!/usr/bin/env bash
# Fuzzes every libFuzzer target on one core each, several targets side by side, starting from
# the committed seed corpus, and prints each target's executions. The fuzzing takes about
# SKN_FUZZ_SECONDS of wall time (default 180) on any machine: the targets run in rounds of as
# many as run at once, each round an equal share, at least 10 seconds (SKN_FUZZ_TARGET_SECONDS
# sets a target's time itself): 60 seconds a target on 15 cores (three rounds of seven), 12 on
# two (fifteen rounds of one). Half of that time each target gets alike, the other half goes
# by what each still finds (see below).
# The timed run is the fast build, whose UBSan checks trap; an input that crashes, traps, takes more than a second or holds more than
# 256 MiB fails it. Then every input that the run kept, and the seeds, is replayed under
# AddressSanitizer and UBSan with their full reports, where a leak or an allocation of more
# than 256 MiB fails too. Inputs may grow to 1 MiB. New inputs, and the inputs that fail (in the
# run or in the replay), go to a scratch folder, not into the repository; new inputs go to
# SKN_FUZZ_KEEP/NAME instead when that names a folder (for tools/fuzz-coverage.sh).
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

# One target for $2 seconds, as phase $3: its log and artifacts go to the scratch folder, its
# status to $scratch/NAME.PHASE.rc. A feature stays on the list of rare ones that libFuzzer
# searches for every feature of every run until it has been met 255 times, by default; met 4
# times is enough to weigh inputs by, and the search took a third of the command line's time
# and two thirds of the entry file's (measured: 1.1 to 3 times as many inputs a second).
run() {
    local target=$1 time=$2 phase=$3 name=${1##*/fuzz_} rc=0 own=()
    # An input of the targets that work on real files takes from ten microseconds to a
    # millisecond by the files it makes; weighing inputs by their speed too lets these run 1.2
    # to 1.6 times as many (measured), the folder target's still a third of a million a minute.
    case $name in cli | commands | files | folder) own=(-entropic_scale_per_exec_time=1) ;; esac
    local found="$scratch/$name"
    [ -n "${SKN_FUZZ_KEEP:-}" ] && found="$(realpath -m "$SKN_FUZZ_KEEP")/$name"
    mkdir -p "$found"
    TMPDIR="$work" QT_QPA_PLATFORM=offscreen \
    "$target" -max_total_time="$time" -timeout=1 -max_len=1048576 -rss_limit_mb=256 \
        -entropic_feature_frequency_threshold=4 "${own[@]}" \
        -dict="$root/fuzz/skn.dict" -artifact_prefix="$scratch/$name-" \
        -print_final_stats=1 "$found" "$root/fuzz/corpus/$name" \
        >"$scratch/$name.$phase.log" 2>&1 || rc=$?
    echo "$rc" >"$scratch/$name.$phase.rc"
}

# The inputs that a phase's run found new in its second half, from its log.
lateFinds() {
    awk '/^stat::number_of_executed_units:/ { total = $2 }
         /^#[0-9]+\tNEW/ { sub("#", "", $1); at[++n] = $1 }
         END { for (i = 1; i <= n; i++) if (at[i] > total / 2) late++; print late + 0 }' "$1"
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
# Two phases: first every target for half its time; then the other half of all the targets'
# time goes to them in proportion to what each still found in the second half of its first
# phase (one share more each), no target more than the second phase's wall time. Targets
# whose coverage has settled give their time to those still finding new paths (measured:
# after a minute, most targets find nothing more in ten, the command line and the editor's
# commands still do).
first=$(( seconds / 2 ))
echo "fuzzing ${#targets[@]} targets, ${first}s each and then $(( seconds - first ))s each" \
    "shared by what they still find, $parallel at a time"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$target" "$first" 1 &
done
wait
weights=()
sum=0
for target in "${targets[@]}"; do
    name=${target##*/fuzz_}
    weight=$(( 1 + $(lateFinds "$scratch/$name.1.log") ))
    weights+=("$weight")
    sum=$(( sum + weight ))
done
pool=$(( (seconds - first) * ${#targets[@]} ))
cap=$(( (seconds - first) * rounds ))
plan=()
for i in "${!targets[@]}"; do
    share=$(( pool * weights[i] / sum ))
    [ "$share" -le "$cap" ] || share=$cap
    plan+=("$share ${targets[i]}")
done
line="second half:"
for entry in "${plan[@]}"; do line+=" ${entry##*/fuzz_} ${entry%% *}s"; done
echo "$line"
# The longest first, so that the rounds end together.
while read -r share target; do
    [ "$share" -ge 1 ] || { echo 0 >"$scratch/${target##*/fuzz_}.2.rc"; continue; }
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$target" "$share" 2 &
done < <(printf '%s\n' "${plan[@]}" | sort -rn)
wait

failed=0
for target in "${targets[@]}"; do
    name=${target##*/fuzz_}
    runs=0
    for phase in 1 2; do
        [ -e "$scratch/$name.$phase.log" ] || continue
        count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.$phase.log")
        runs=$(( runs + ${count:-0} ))
    done
    printf '%-10s %12s executions\n' "$name" "$runs"
    for phase in 1 2; do
        [ "$(cat "$scratch/$name.$phase.rc")" != 0 ] || continue
        failed=1
        echo "fuzz target $name failed:"
        tail -n 60 "$scratch/$name.$phase.log"
        for crash in "$scratch/$name"-*; do
            [ -e "$crash" ] || continue
            echo "input: $crash"
            od -A x -t x1z "$crash" | head -20
            echo "the same input under AddressSanitizer and UBSan:"
            TMPDIR="$work" QT_QPA_PLATFORM=offscreen "$root/build-fuzz-address/fuzz/fuzz_$name" \
                -artifact_prefix="$scratch/replay-$name-" "$crash" 2>&1 | tail -n 40 || true
        done
        break
    done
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
            -malloc_limit_mb=256 -artifact_prefix="$scratch/replay-$name-" \
            "$(realpath "$found")" "$root/fuzz/corpus/$name" \
            >"$scratch/$name.replay.log" 2>&1
        then
            failed=1
            echo "replaying $name under AddressSanitizer failed:"
            tail -n 60 "$scratch/$name.replay.log"
            for crash in "$scratch/replay-$name-"*; do
                [ -e "$crash" ] || continue
                echo "input: $crash"
                od -A x -t x1z "$crash" | head -20
            done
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
