#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
if [ -x build/app/skineditor ]; then
    exec build/app/skineditor
fi
exec build/cli/skntool --help
