#!/bin/sh
# Fails when a plain-C++ layer (core, pictures, document, editor) includes Qt or a header of a
# layer above it, or when a layer includes one above it in the order core < pictures <
# document < editor < gui, with imaging (Qt Gui) beside document and cli beside editor: the
# editor's own logic is for the window alone, so cli never includes it. The toolkit plugins sit on pictures
# alone: the gdk-pixbuf loader plain C++ with GLib, the Qt image plugin with Qt Gui.
root=${1:-.}
status=0
check() {
    folder=$1
    pattern=$2
    hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" \
        "$root/$folder"/*.h "$root/$folder"/*.cpp 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$folder includes what lies above it:"
        echo "$hits"
        status=1
    fi
}
above_plain='Q[A-Za-z]*[>"/.]|Qt[A-Za-z]*/|imaging/|gui/|cli/|app/'
check core "$above_plain|pictures/|document/|editor/"
check pictures "$above_plain|document/|editor/"
check document "$above_plain|editor/"
check editor "$above_plain"
check imaging "gui/|cli/|app/|document/|editor/"
check cli 'gui/|app/|editor/'
check gui 'cli/|app/'
check plugins/pixbuf "$above_plain|document/|editor/"
check plugins/qt 'imaging/|gui/|cli/|app/|document/|editor/'
exit $status
