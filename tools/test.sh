#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, a bounded fuzzing
# run, and the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)

bash tools/build.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"
# The benchmark runner on a small corpus, so that it keeps working; its numbers are not judged.
QT_QPA_PLATFORM=offscreen build/bench/skn_bench_runner --quick

bash tools/fuzz.sh
# What the seeds reach, layer by layer: a figure to read, not a gate.
bash tools/fuzz-coverage.sh || echo "the fuzz coverage report failed (not a test)"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKN_SANITIZE=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp" \
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j "$jobs"
