#!/bin/sh
# Runs one test's command with HOME and the XDG folders in a fresh, empty folder under PARENT,
# removed afterwards, so that no test reads or writes the user's own files or settings.
# Usage: fresh_home.sh PARENT COMMAND [ARGUMENT...]
set -eu
parent=$1
shift
mkdir -p "$parent"
root=$(mktemp -d "$parent/run.XXXXXX")
trap 'rm -rf "$root"' EXIT
# A signal ends the command too; the EXIT trap then removes the folder.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# Side by side rather than inside HOME, so that a test can tell what was written where.
mkdir -m 700 "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime"
HOME=$root/home
XDG_CONFIG_HOME=$root/config
XDG_DATA_HOME=$root/data
XDG_CACHE_HOME=$root/cache
XDG_STATE_HOME=$root/state
XDG_RUNTIME_DIR=$root/runtime
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
status=0
"$@" || status=$?
exit "$status"
