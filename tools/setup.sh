#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those missing.
# `--only PACKAGE...` installs just those, the same way (CI's fresh-root run takes mmdebstrap so).
# `--list` prints the packages it would install, optional ones too, one a line, and does nothing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config zlib1g-dev libdeflate-dev libpng-dev libgtest-dev libgmock-dev
          qt6-base-dev qt6-tools-dev libgl-dev clang libclang-rt-dev llvm libbenchmark-dev
          desktop-file-utils shared-mime-info jq libglib2.0-bin libxml2-utils man-db bash-completion
          dpkg-dev file lintian libglib2.0-dev qt6-l10n-tools qt6-translations-l10n
          libgdk-pixbuf-2.0-dev libdtl-dev qtbase5-dev)
# Used when Debian has it: the install test then validates the AppStream metainfo too.
optional=(appstream)
if [ "${1:-}" = "--list" ]; then
    printf '%s\n' "${packages[@]}" "${optional[@]}"
    exit 0
fi
if [ "${1:-}" = "--only" ]; then
    shift
    packages=("$@")
    optional=()
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
optionalMissing=()
for p in "${optional[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        optionalMissing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ ${#optionalMissing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    for p in "${optionalMissing[@]}"; do
        apt-cache show "$p" >/dev/null 2>&1 && missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
    fi
fi
