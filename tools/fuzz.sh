#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SKN_FUZZ_SECONDS (default 60),
# starting from the committed seed corpus. A crash, a leak, a timeout or an allocation past
# the limit fails the run. New inputs go to a scratch folder, not into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SKN_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKN_LIBFUZZER=ON >/dev/null
cmake --build build-fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in build-fuzz/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    mkdir -p "$scratch/$name"
    echo "fuzzing $name for ${seconds}s"
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -dict=fuzz/skn.dict -artifact_prefix="$scratch/" -print_final_stats=1 \
        "$scratch/$name" "fuzz/corpus/$name" 2>"$scratch/$name.log" || {
        tail -n 60 "$scratch/$name.log"
        for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
            [ -e "$crash" ] && { echo "input: $crash"; xxd "$crash" | head -20; }
        done
        exit 1
    }
    grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$scratch/$name.log" || true
done
