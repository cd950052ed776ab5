#!/usr/bin/env bash
# Makes the Debian package of the build tree with cpack into a temporary folder, unpacks it
# there and runs its skntool. Nothing is installed on the system.
# Usage: deb_test.sh BUILD_DIR CPACK_COMMAND GUI(ON|OFF) VERSION
set -u
build=$1 cpack=$2 gui=$3 version=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (bash tools/setup.sh installs dpkg-dev)"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
    *libc6*zlib1g*) ;;
    *) fail "the dependencies do not come from the linked libraries: \"$depends\"" ;;
esac
if [ "$gui" = ON ]; then
    case $depends in *libqt6widgets6*) ;; *) fail "no Qt Widgets dependency: \"$depends\"" ;; esac
    dpkg-deb -c "$deb" | grep ' \./usr/share/applications/io\.github\.quillfire2\.SkinEditor\.desktop$' >/dev/null ||
        fail "the package has no desktop entry"
    dpkg-deb -c "$deb" | grep ' \./usr/libexec/skntool/skntool-images$' >/dev/null ||
        fail "the package has no image tool"
    # dpkg runs libgdk-pixbuf's trigger on this folder, which registers the loaders.
    moduledir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
    dpkg-deb -c "$deb" | grep " \.$moduledir/libpixbufloader-quillfire2-b15\.so\$" >/dev/null ||
        fail "the package has no gdk-pixbuf loader in $moduledir"
    for qt in qt5 qt6; do
        dpkg-deb -c "$deb" | grep " \./usr/lib/.*/$qt/plugins/imageformats/libqquillfire2\.so\$" >/dev/null ||
            fail "the package has no Qt image plugin for $qt"
    done
fi

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
changelog=$work/root/usr/share/doc/quillfire2-skineditor/changelog.gz
[ -f "$changelog" ] || fail "the package has no changelog"
gzip -dc "$changelog" | head -n 1 | grep -q "^quillfire2-skineditor ($version) " ||
    fail "the changelog's first entry is not version $version"

# Debian's own checker, when it is there (bash tools/setup.sh installs it): no error.
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log" >&2; fail "lintian reports an error"; }
    grep '^[EW]: ' "$work/lintian.log" >&2
else
    echo "lintian is not installed: the package is not checked by it"
fi
got=$("$work/root/usr/bin/skntool" --version) || fail "the unpacked skntool does not run"
[ "$got" = "skntool $version" ] || fail "the unpacked skntool --version says \"$got\""
echo "$(basename "$deb") unpacks and its skntool runs: $got"
