#!/usr/bin/env bash
# Fails naming each test of the build tree that has no TIMEOUT or that does not run under
# fresh_home.sh: one registered by a plain add_test rather than through SknTesting.
# Usage: every_test_harnessed.sh CTEST BUILD_DIR LAUNCHER
set -euo pipefail
ctest=$1 build=$2 launcher=$3
command -v jq >/dev/null || { echo "FAIL: jq is missing (bash tools/setup.sh installs it)" >&2; exit 1; }
json=$("$ctest" --test-dir "$build" --show-only=json-v1)
count=$(jq '.tests | length' <<<"$json")
[ "$count" -gt 0 ] || { echo "FAIL: ctest lists no tests in $build" >&2; exit 1; }
bad=$(jq -r --arg launcher "$launcher" '.tests[]
    | select(((.command // [])[1] != $launcher)
             or ([(.properties // [])[] | select(.name == "TIMEOUT" and .value > 0)] | length == 0))
    | "  \(.name): \(if (.command // [])[1] != $launcher then "not under \($launcher)" else "" end) \(
        if [(.properties // [])[] | select(.name == "TIMEOUT" and .value > 0)] | length == 0
        then "no TIMEOUT" else "" end)"' <<<"$json")
if [ -n "$bad" ]; then
    echo "FAIL: register these through skn_add_test or skn_add_command_test:" >&2
    echo "$bad" >&2
    exit 1
fi
echo "$count tests, each with a TIMEOUT and a fresh HOME"
