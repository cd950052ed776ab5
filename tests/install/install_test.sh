#!/usr/bin/env bash
# Installs the build tree into a temporary DESTDIR and checks what a desktop and a shell make
# of it: the files, the desktop entry, the metainfo, the file type, the manual pages and the
# completion. Nothing is installed outside the temporary folder.
# Usage: install_test.sh BUILD_DIR CMAKE_COMMAND GUI(ON|OFF) VERSION
set -u
build=$1 cmake=$2 gui=$3 version=$4
# A sanitized build's gdk-pixbuf loaders need the sanitizer's runtime loaded first, which
# gdk-pixbuf's own tools do not have, so those tools cannot load them there.
sanitized=${5:-OFF}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
root=$work/root
share=$root/usr/share
id=io.github.quillfire2.SkinEditor
type=application/x-quillfire2-skin
b15=image/x-quillfire2-b15
tgf=image/x-quillfire2-tgf
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

need() {
    command -v "$1" >/dev/null || { fail "$1 is missing (bash tools/setup.sh installs it)"; return 1; }
}

DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

files=(usr/bin/skntool usr/share/man/man1/skntool.1.gz usr/share/bash-completion/completions/skntool
       usr/share/doc/quillfire2-skineditor/changelog.gz)
if [ "$gui" = ON ]; then
    files+=(usr/bin/skineditor usr/share/man/man1/skineditor.1.gz
            "usr/share/applications/$id.desktop" "usr/share/mime/packages/$id.xml"
            "usr/share/thumbnailers/$id.thumbnailer"
            "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg")
    for side in 16 32 48 64 128 256; do
        files+=("usr/share/icons/hicolor/${side}x$side/apps/$id.png")
    done
fi
for file in "${files[@]}"; do
    [ -f "$root/$file" ] || fail "not installed: /$file"
done
for program in skntool skineditor; do
    [ -f "$root/usr/bin/$program" ] && { [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"; }
done
"$root/usr/bin/skntool" --version | grep -qx "skntool $version" || fail "installed skntool --version"
if [ "$gui" = ON ]; then
    # The picture commands run in the image tool, which the installed skntool must find.
    [ -x "$root/usr/libexec/skntool/skntool-images" ] || fail "the image tool is not installed"
    printf '\002\000\001\000\000\000\000\000\037\000\377\177' >"$work/pic.B15"
    got=$("$root/usr/bin/skntool" convert "$work/pic.B15" "$work/pic.png" 2>&1)
    [ "$got" = "$work/pic.png: exact" ] || fail "installed skntool convert: $got"
    # Help and version need no display; a wrong option is told before any window opens.
    env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/skineditor" --version | grep -qx "skineditor $version" ||
        fail "installed skineditor --version"
    env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/skineditor" --help | grep -q "^Usage: skineditor \[options\] \[FILE\]" ||
        fail "installed skineditor --help"
    for misuse in "--no-such-option" "a.skn b.skn"; do
        # shellcheck disable=SC2086 # two words in the second line
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/skineditor" $misuse \
            >/dev/null 2>"$work/misuse.txt"
        [ $? -eq 2 ] || fail "skineditor $misuse without a display does not exit 2"
        grep -q "^Usage: skineditor" "$work/misuse.txt" || fail "skineditor $misuse shows no usage"
    done
fi

if [ "$gui" = ON ]; then
    for side in 16 32 48 64 128 256; do
        file "$share/icons/hicolor/${side}x$side/apps/$id.png" | grep -q "PNG image data, $side x $side," ||
            fail "the ${side}x$side icon is not a $side x $side PNG"
    done
    if need xmllint; then
        xmllint --noout "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the SVG icon is not well formed"
    fi

    if need desktop-file-validate; then
        desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
        grep -qx "Exec=skineditor %f" "$share/applications/$id.desktop" || fail "the desktop entry's Exec"
        grep -qx "StartupWMClass=skineditor" "$share/applications/$id.desktop" || fail "the desktop entry's window class"
        grep -qx "MimeType=$type;$b15;$tgf;" "$share/applications/$id.desktop" ||
            fail "the desktop entry's MimeType"
        for key in Name GenericName Comment; do
            grep -q "^$key\[zh_CN\]=." "$share/applications/$id.desktop" ||
                fail "the desktop entry has no $key[zh_CN]"
        done
    fi

    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
            { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
    else
        echo "appstreamcli is not installed: the metainfo is only checked for well-formedness"
        xmllint --noout "$share/metainfo/$id.metainfo.xml" || fail "the metainfo is not well formed"
    fi
    grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" ||
        fail "the metainfo's release is not $version"
    for tag in summary p li; do
        grep -q "<$tag xml:lang=\"zh_CN\">" "$share/metainfo/$id.metainfo.xml" ||
            fail "the metainfo has no Simplified Chinese $tag"
    done

    "$root/usr/bin/skntool" create "$work/x.skn" || fail "skntool create"
    printf 'not a package' >"$work/other.skn"
    cp "$work/x.skn" "$work/noextension"
    # 2 x 1 pictures: a B15 of a red and a blue pixel, a TGF of a red and a transparent one.
    printf '\002\000\001\000\000\000\000\000\037\000\000\174' >"$work/Pic.B15"
    cp "$work/Pic.B15" "$work/low.b15"
    printf '\002\000\001\000\000\001\037\000\037\001' >"$work/Pic.TGF"
    cp "$work/Pic.TGF" "$work/low.tgf"
    cp "$work/Pic.TGF" "$work/Mixed.Tgf"
    "$root/usr/bin/skntool" create "$work/pictures.skn" "$work/Pic.B15" "$work/Pic.TGF" ||
        fail "skntool create"
    # The file type, in a copy of the MIME folder that the update writes into.
    if need xmllint && need update-mime-database; then
        xmllint --noout "$share/mime/packages/$id.xml" || fail "the MIME XML is not well formed"
        mkdir -p "$work/xdg/mime"
        cp -r "$share/mime/packages" "$work/xdg/mime/"
        XDG_DATA_DIRS=$work/xdg update-mime-database "$work/xdg/mime" || fail "update-mime-database"
        grep -qx "50:$type:\*\.skn" "$work/xdg/mime/globs2" || fail "globs2 does not map *.skn to $type"
        grep -q "$type" "$work/xdg/mime/magic" || fail "no magic for $type"
        for mime in $type $b15 $tgf; do
            grep -q '<comment xml:lang="zh_CN">' "$work/xdg/mime/$mime.xml" ||
                fail "$mime has no Simplified Chinese comment"
        done
        # The pictures are known by extension alone, in any letter case, and give way to
        # any other type of the same extension.
        grep -qx "10:$b15:\*\.b15" "$work/xdg/mime/globs2" || fail "globs2 does not map *.b15 to $b15 at weight 10"
        grep -qx "10:$tgf:\*\.tgf" "$work/xdg/mime/globs2" || fail "globs2 does not map *.tgf to $tgf at weight 10"
        if need gio; then
            for probe in x.skn:$type other.skn:$type noextension:$type Pic.B15:$b15 low.b15:$b15 \
                         Pic.TGF:$tgf low.tgf:$tgf Mixed.Tgf:$tgf; do
                name=${probe%%:*} want=${probe#*:}
                got=$(XDG_DATA_HOME=$work/xdg XDG_DATA_DIRS=$work/xdg GIO_USE_VFS=local \
                      gio info -a standard::content-type "$work/$name" |
                      sed -n 's/^ *standard::content-type: //p')
                [ "$got" = "$want" ] || fail "$name is taken for \"$got\", not $want"
            done
        fi
        # Another program's type for .tgf, at the default weight, wins over the low one.
        mkdir -p "$work/xdg2/mime/packages"
        cp "$share/mime/packages/$id.xml" "$work/xdg2/mime/packages/"
        cat >"$work/xdg2/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-tgf"><comment>other</comment><glob pattern="*.tgf"/></mime-type>
</mime-info>
XML
        XDG_DATA_DIRS=$work/xdg2 update-mime-database "$work/xdg2/mime" || fail "update-mime-database with another .tgf type"
        if need gio; then
            got=$(XDG_DATA_HOME=$work/xdg2 XDG_DATA_DIRS=$work/xdg2 GIO_USE_VFS=local \
                  gio info -a standard::content-type "$work/Pic.TGF" |
                  sed -n 's/^ *standard::content-type: //p')
            [ "$got" = application/x-other-tgf ] || fail "the low .tgf weight does not give way: $got"
        fi
    fi

    # The thumbnailer's command, as a file manager runs it: the program found through TryExec
    # on the PATH, the fields replaced by the size, the input path and the output file. As
    # tumbler does, OUTPUT is made and opened first and read through that descriptor after the
    # run, so a thumbnail that went to a new file under the same name reads as nothing.
    thumbnailer=$share/thumbnailers/$id.thumbnailer
    grep -qx "MimeType=$type;$b15;$tgf;" "$thumbnailer" || fail "the thumbnailer's MimeType"
    tryexec=$(sed -n 's/^TryExec=//p' "$thumbnailer")
    PATH=$root/usr/bin:$PATH command -v "$tryexec" >/dev/null || fail "TryExec $tryexec is not found"
    exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
    for name in pictures.skn Pic.B15 Pic.TGF; do
        read -r -a words <<<"$exec_line"
        command=()
        for word in "${words[@]}"; do
            case $word in
                %s) command+=(1) ;;
                %i) command+=("$work/$name") ;;
                %u) command+=("file://$work/$name") ;;
                %o) command+=("$work/$name.png") ;;
                *) command+=("$word") ;;
            esac
        done
        : >"$work/$name.png"
        exec 3<"$work/$name.png"
        (cd / && PATH=$root/usr/bin:/usr/bin:/bin "${command[@]}") ||
            { exec 3<&-; fail "the thumbnailer fails on $name: ${command[*]}"; continue; }
        cat <&3 >"$work/$name.held.png"
        exec 3<&-
        file "$work/$name.held.png" | grep -q 'PNG image data, 1 x 1,' ||
            fail "the thumbnail of $name, read through the descriptor opened before, is not a 1 x 1 PNG: $(file "$work/$name.held.png")"
        cmp -s "$work/$name.png" "$work/$name.held.png" ||
            fail "the thumbnail of $name differs from what its descriptor reads"
    done
    # Where OUTPUT is not there yet, it appears whole and alone.
    rm -f "$work/new.png"
    (cd / && PATH=$root/usr/bin:/usr/bin:/bin skntool thumbnail -s 1 -- "$work/Pic.B15" "$work/new.png") ||
        fail "the thumbnailer fails on a new OUTPUT"
    file "$work/new.png" | grep -q 'PNG image data, 1 x 1,' || fail "a new OUTPUT is not a 1 x 1 PNG"
    ls -a "$work" | grep -q 'skn-tmp' && fail "the thumbnailer left a temporary file"
    file "$work/Pic.TGF.png" | grep -q 'RGBA' || fail "the TGF's thumbnail has no transparency"

    # The gdk-pixbuf loaders, where gdk-pixbuf-query-loaders finds them, and Qt's image plugin
    # in the plugin folders of Qt 6 and Qt 5. gdk-pixbuf's own thumbnailer, run with a loader
    # cache and a MIME database made from the installed files alone, reads both pictures
    # through them.
    moduledir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
    query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
    loaders=()
    for format in b15 tgf; do
        loader=$root$moduledir/libpixbufloader-quillfire2-$format.so
        [ -f "$loader" ] && loaders+=("$loader") || fail "no gdk-pixbuf loader for $format in $moduledir"
    done
    # Qt 5 programs (Debian's image viewers) load only a Qt 5 build, from Qt 5's folder.
    for qt in qt5 qt6; do
        ls "$root"/usr/lib/*/$qt/plugins/imageformats/libqquillfire2.so >/dev/null 2>&1 ||
            fail "no Qt image plugin in $qt's imageformats folder"
    done
    if [ "$sanitized" != ON ] && [ ${#loaders[@]} -eq 2 ] && [ -d "$work/xdg/mime" ] &&
        need gdk-pixbuf-thumbnailer; then
        "$query" "${loaders[@]}" >"$work/loaders.cache" || fail "gdk-pixbuf-query-loaders"
        grep -q '"image/x-quillfire2-b15"' "$work/loaders.cache" || fail "the B15 loader names no MIME type"
        for name in Pic.B15 Pic.TGF; do
            GDK_PIXBUF_MODULE_FILE=$work/loaders.cache XDG_DATA_HOME=$work/xdg XDG_DATA_DIRS=$work/xdg \
                GIO_USE_VFS=local gdk-pixbuf-thumbnailer -s 32 "$work/$name" "$work/$name.pixbuf.png" ||
                fail "gdk-pixbuf-thumbnailer cannot read $name through the loader"
            file "$work/$name.pixbuf.png" 2>/dev/null | grep -q 'PNG image data' ||
                fail "gdk-pixbuf-thumbnailer made no PNG of $name"
        done
    fi
    printf 'broken' >"$work/broken.skn"
    (cd / && PATH=$root/usr/bin:$PATH skntool thumbnail -s 64 -- "$work/broken.skn" "$work/broken.png") \
        2>/dev/null && fail "a damaged package gives a thumbnail"
    [ -e "$work/broken.png" ] && fail "a damaged package leaves a thumbnail file"
fi

# The manual pages render without a warning from groff.
if need man; then
    pages=(skntool)
    [ "$gui" = ON ] && pages+=(skineditor)
    for page in "${pages[@]}"; do
        upper=$(printf '%s' "$page" | tr a-z A-Z)
        MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/$page.err" ||
            fail "man -l $page.1.gz"
        [ -s "$work/$page.err" ] && { cat "$work/$page.err" >&2; fail "man -l $page.1.gz warns"; }
        grep -q "^$upper(1) " "$work/$page.txt" || fail "the $page page has no header"
        grep -q "$version" "$work/$page.txt" || fail "the $page page does not give version $version"
    done
    grep -q '\\n *line feed' "$work/skntool.txt" || fail "the skntool page does not list the escapes"
fi

# The completion, with and without bash-completion's helpers: a command name, an option,
# and entry names read from a package.
printf 'x' >"$work/skin.ini"
printf 'x' >"$work/a b.txt"
"$root/usr/bin/skntool" create "$work/p.skn" "$work/skin.ini" "$work/a b.txt" || fail "skntool create"
complete_words() {
    # $1: "full" to load bash-completion first; the rest: the words typed so far.
    local mode=$1
    shift
    PATH=$root/usr/bin:$PATH MODE=$mode COMPLETION=$share/bash-completion/completions/skntool \
    bash --norc --noprofile -c '
        if [ "$MODE" = full ]; then
            [ -f /usr/share/bash-completion/bash_completion ] || exit 3
            . /usr/share/bash-completion/bash_completion
        fi
        . "$COMPLETION" || exit 4
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _skntool skntool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' completion "$@"
}
for mode in plain full; do
    if [ "$mode" = full ] && [ ! -f /usr/share/bash-completion/bash_completion ]; then
        fail "bash-completion is missing (bash tools/setup.sh installs it)"
        continue
    fi
    got=$(complete_words "$mode" skntool li) || fail "completion ($mode) did not load"
    [ "$got" = list ] || fail "completion ($mode) of \"li\": \"$got\""
    commands=list,info,create,add,remove,extract,set-id,verify,check,
    [ "$gui" = ON ] && commands+=render,convert,import,export,thumbnail,unpack,pack,
    commands+=diff,
    got=$(complete_words "$mode" skntool "" | tr '\n' ,)
    [ "$got" = "${commands}help,--help,--version," ] || fail "completion ($mode) of the command names: \"$got\""
    got=$(complete_words "$mode" skntool list --j)
    [ "$got" = --json ] || fail "completion ($mode) of \"list --j\": \"$got\""
    got=$(complete_words "$mode" skntool extract "$work/p.skn" sk)
    [ "$got" = skin.ini ] || fail "completion ($mode) of an entry name: \"$got\""
    got=$(complete_words "$mode" skntool extract -nC "$work" "$work/p.skn" --sync sk)
    [ "$got" = skin.ini ] || fail "completion ($mode) of an entry name after options: \"$got\""
    if [ "$gui" = ON ]; then
        got=$(complete_words "$mode" skntool import --as "" | tr '\n' ,)
        [ "$got" = b15,tgf, ] || fail "completion ($mode) of --as: \"$got\""
    fi
    got=$(complete_words "$mode" skntool remove "$work/p.skn" a)
    [ "$got" = 'a\ b.txt' ] || fail "completion ($mode) of a name with a space: \"$got\""
    got=$(complete_words "$mode" skntool verify "$work/p.")
    [ "$got" = "$work/p.skn" ] || fail "completion ($mode) of a package file: \"$got\""
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed files, desktop entry, metainfo, file type, manual pages and completion are sound"
