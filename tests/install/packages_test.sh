#!/usr/bin/env bash
# Fails, naming the Debian package, when the configured build or its tests use a file from a
# package that tools/setup.sh neither lists nor pulls in as a dependency: the package-config
# files of the cache's *_DIR entries, the files of its FILEPATH entries (compilers, tools,
# libraries), the .pc files of pkg-config's modules, and the programs the tests run.
# Usage: packages_test.sh BUILD_DIR SETUP_SCRIPT CTEST
set -uo pipefail
build=$1 setup=$2 ctest=$3
cache=$build/CMakeCache.txt
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in dpkg-query apt-cache jq; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing" >&2; exit 1; }
done
[ -f "$cache" ] || { echo "FAIL: no $cache" >&2; exit 1; }

cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1; }
source_dir=$(cached CMAKE_HOME_DIRECTORY)
build_dir=$(cached CMAKE_CACHEFILE_DIR)

# The files to check, each with where it was first found.
declare -A used=()
use() {
    case "$1" in
        "$source_dir"/* | "$build_dir"/* | "$build"/*) return ;;
    esac
    [ -f "$1" ] && [ -z "${used[$1]:-}" ] && used[$1]=$2
}
while IFS= read -r line; do
    name=${line%%:*}
    value=${line#*=}
    case "$line" in
        *:PATH=*)
            # A package's configuration folder, whose file find_package read; other folders
            # (include folders) belong to many packages.
            [[ $name == *_DIR ]] && [ -d "$value" ] || continue
            package=${name%_DIR}
            use "$value/${package}Config.cmake" "$name"
            use "$value/${package,,}-config.cmake" "$name"
            ;;
        *:FILEPATH=*)
            # A library only when something links it: a module may find optional ones.
            case "$value" in
                *.so | *.so.* | *.a)
                    grep -rqsF --include=build.ninja --include=link.txt "$value" "$build" || continue
                    ;;
            esac
            use "$value" "$name"
            ;;
    esac
done < <(grep -E '^[A-Za-z0-9_.+-]+:(PATH|FILEPATH)=/' "$cache")

pkg_config=$(cached PKG_CONFIG_EXECUTABLE)
while IFS= read -r arguments; do
    IFS=';' read -ra words <<<"$arguments"
    for word in "${words[@]}"; do
        case "$word" in
            REQUIRED | QUIET | IMPORTED_TARGET | GLOBAL | NO_CMAKE_PATH | NO_CMAKE_ENVIRONMENT_PATH) ;;
            *)
                module=${word%%[<>=]*}
                pc=$("$pkg_config" --path "$module" 2>/dev/null) ||
                    { fail "pkg-config finds no $module"; continue; }
                use "$pc" "pkg-config $module"
                ;;
        esac
    done
done < <(sed -n 's/^__pkg_config_arguments_[A-Za-z0-9_]*:INTERNAL=//p' "$cache")

# The programs and files that the tests name by their full paths.
while IFS=$'\t' read -r test word; do
    use "$word" "test $test"
done < <("$ctest" --test-dir "$build" --show-only=json-v1 |
         jq -r '.tests[] | .name as $n | (.command // [])[] | select(startswith("/")) | "\($n)\t\(.)"')
[ ${#used[@]} -gt 0 ] || { echo "FAIL: found no files to check in $cache" >&2; exit 1; }

# The packages allowed: those setup.sh names, those of a minimal Debian system (Essential, and
# apt), and everything they depend on.
mapfile -t listed < <(bash "$setup" --list)
[ ${#listed[@]} -gt 0 ] || { echo "FAIL: $setup --list names no packages" >&2; exit 1; }
mapfile -t essential < <(dpkg-query -W -f='${Package}\t${Essential}\n' | awk '$2 == "yes" {print $1}')
declare -A allowed=()
while IFS= read -r package; do
    package=${package#<}
    package=${package%>}
    allowed[${package%%:*}]=1
done < <(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
             --no-breaks --no-replaces --no-enhances "${listed[@]}" "${essential[@]}" apt 2>/dev/null |
         grep -v '^ ')

# The package that has `path`; a path that none has (an alternative, a /usr-merged alias) is
# looked up by its other name, then along its links.
owner() {
    local path=$1 step found alias
    for step in 1 2 3 4 5 6 7 8 9 10; do
        for alias in "$path" "${path#/usr}" "/usr$path"; do
            [ "$alias" = "/usr/usr${path#/usr}" ] && continue
            found=$(dpkg-query -S "$alias" 2>/dev/null | grep -v '^diversion by' |
                    awk -v p="$alias" -F': ' '$2 == p {print $1; exit}')
            if [ -n "$found" ]; then
                echo "$found" | tr -d ' ' | tr ',' '\n' | sed 's/:.*//'
                return 0
            fi
        done
        [ -L "$path" ] || break
        local next
        next=$(readlink "$path")
        case "$next" in /*) path=$next ;; *) path=$(dirname "$path")/$next ;; esac
    done
    return 1
}

for file in "${!used[@]}"; do
    origin=${used[$file]}
    packages=$(owner "$file") || { fail "$file ($origin) is in no Debian package"; continue; }
    echo "$file ($origin): $(echo $packages | tr ' ' ',')"
    ok=0
    for package in $packages; do
        [ -n "${allowed[$package]:-}" ] && ok=1
    done
    [ $ok = 1 ] || fail "$file ($origin) comes from $(echo $packages | tr ' ' ','), which" \
                        "$setup neither lists nor pulls in: add it to its packages"
done

[ $failures = 0 ] || exit 1
echo "${#used[@]} files, all from packages that $setup installs"
