#!/usr/bin/env bash
# Line coverage of the fuzz targets, by hand: builds them as replay programs with clang's
# source-based coverage, runs each over its committed seeds and, when a folder is given, over
# FOLDER/NAME too (the corpus that a longer tools/fuzz.sh run kept with SKN_FUZZ_KEEP), and
# prints llvm-cov's report for the plain-C++ layers, then the files of those layers that no
# target reaches at all.
#   bash tools/fuzz-coverage.sh [CORPUS_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
extra=${1:-}
CC=clang CXX=clang++ cmake -S . -B build-coverage -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSKN_BUILD_GUI=OFF -DSKN_COVERAGE=ON >/dev/null
cmake --build build-coverage --target fuzz/all
profiles=build-coverage/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in build-coverage/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    [ "$name" = make_seeds ] && continue
    inputs=("fuzz/corpus/$name")
    [ -n "$extra" ] && [ -d "$extra/$name" ] && inputs+=("$extra/$name")
    LLVM_PROFILE_FILE="$profiles/$name.profraw" "$target" "${inputs[@]}" >/dev/null
    objects+=(-object "$target")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
layers='/(core|pictures|document)/'
llvm-cov report "${objects[@]}" -instr-profile="$profiles/merged.profdata" \
    -ignore-filename-regex='/(fuzz|tests|build-coverage)/' | tee "$profiles/report.txt"
echo
echo "Files of core, pictures and document that no target reaches:"
for file in core/*.cpp pictures/*.cpp document/*.cpp; do
    line=$(grep -F "$PWD/$file " "$profiles/report.txt" || true)
    if [ -z "$line" ]; then
        echo "  $file (not linked into any target)"
    elif [ "$(awk '{print $(NF-3)}' <<<"$line")" = "0.00%" ]; then
        echo "  $file"
    fi
done
