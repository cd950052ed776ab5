#!/bin/sh
# Fails when a plain-C++ layer (core, pictures, document) includes Qt or a header of a layer
# above it, or when a layer includes one above it in the order core < pictures < document,
# and imaging (Qt Gui) beside document, below gui and cli. The toolkit plugins sit on pictures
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
check core "$above_plain|pictures/|document/"
check pictures "$above_plain|document/"
check document "$above_plain"
check imaging "gui/|cli/|app/|document/"
check gui 'cli/|app/'
check plugins/pixbuf "$above_plain|document/"
check plugins/qt 'imaging/|gui/|cli/|app/|document/'
exit $status
