#!/usr/bin/env bash
# Line coverage of the fuzz targets, by hand and from the test command: builds them as replay
# programs with clang's source-based coverage, runs each over its committed seeds and, when a
# folder is given, over FOLDER/NAME too (the corpus that a longer tools/fuzz.sh run kept with
# SKN_FUZZ_KEEP), and prints the line coverage of every layer that the targets may reach
# (core, pictures, document, editor, imaging, cli), counted over every source file of the
# layer's library, linked into a target or not, then the files with the most lines no target runs.
#   bash tools/fuzz-coverage.sh [CORPUS_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
extra=${1:-}
[ -n "$extra" ] && extra=$(realpath "$extra")
CC=clang CXX=clang++ cmake -S . -B build-coverage -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSKN_COVERAGE=ON >/dev/null
cmake --build build-coverage --target fuzz/all
profiles=$PWD/build-coverage/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each target runs on one processor: where the pool's helper threads wake, and so which of
# its lines run, is otherwise the scheduler's choice, and the figures would differ by run.
cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
for target in build-coverage/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    [ "$name" = make_seeds ] && continue
    inputs=("$PWD/fuzz/corpus/$name")
    [ -n "$extra" ] && [ -d "$extra/$name" ] && inputs+=("$extra/$name")
    LLVM_PROFILE_FILE="$profiles/$name.profraw" TMPDIR="$work" QT_QPA_PLATFORM=offscreen \
        taskset -c "$cpu" "$target" "${inputs[@]}" >/dev/null
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
# Every object of the layers' libraries, so that a file that no target links counts with all
# its lines uncovered.
objects=()
for layer in core pictures document editor imaging cli; do
    while IFS= read -r object; do
        # Only the objects of sources that are still there: a removed file's object stays.
        source="$layer/$(basename "$object" .o)"
        [ -e "$source" ] && objects+=(-object "$object")
    done < <(find "build-coverage/$layer/CMakeFiles" -name '*.o' -path '*skn_*' | sort)
done
llvm-cov export -summary-only -instr-profile="$profiles/merged.profdata" \
    "${objects[@]:1}" >"$profiles/summary.json"
python3 - "$profiles/summary.json" "$PWD" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["data"][0]["files"]
root = sys.argv[2] + "/"
layers = ["core", "pictures", "document", "editor", "imaging", "cli"]
totals = {layer: [0, 0] for layer in layers}
files = []
for entry in data:
    name = entry["filename"]
    if not name.startswith(root):
        continue
    short = name[len(root):]
    layer = short.split("/")[0]
    if layer not in totals:
        continue
    lines = entry["summary"]["lines"]
    totals[layer][0] += lines["covered"]
    totals[layer][1] += lines["count"]
    files.append((lines["count"] - lines["covered"], short, lines["covered"], lines["count"]))
print("layer      lines covered")
for layer in layers:
    covered, count = totals[layer]
    share = 100.0 * covered / count if count else 0.0
    print(f"{layer:<10} {count:5} {covered:7}  {share:5.1f} %")
print("\nThe files with the most lines that no target runs:")
for missed, short, covered, count in sorted(files, reverse=True)[:10]:
    print(f"  {short:<36} {missed:5} of {count:5} lines")
PY
