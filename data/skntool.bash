# bash completion for skntool: skntool itself says what to offer ("skntool --complete WORD..."
# answers from its command table: commands, options, their values, or the kind of operand);
# the files come from the shell, and entry names from the package with "skntool list" (whose
# escapes printf %b undoes).

# Files (mode "files"), folders ("dirs"), or folders and the files ending in .EXT ("EXT").
_skntool_files() {
    local mode=$1 cur=$2
    if declare -F _filedir >/dev/null; then
        case $mode in
            files) _filedir ;;
            dirs) _filedir -d ;;
            *) _filedir "$mode" ;;
        esac
        return
    fi
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    case $mode in
        files) COMPREPLY+=($(compgen -f -- "$cur")) ;;
        dirs) COMPREPLY+=($(compgen -d -- "$cur")) ;;
        *) COMPREPLY+=($(compgen -d -- "$cur") $(compgen -f -X "!*.$mode" -- "$cur")
                       $(compgen -f -X "!*.${mode^^}" -- "$cur")) ;;
    esac
}

# A word as the shell will pass it: quotes removed, a leading ~ expanded.
_skntool_unquote() {
    local word=$1
    if declare -F _comp_dequote >/dev/null && _comp_dequote "$word"; then
        word=$REPLY
    elif declare -F __dequote >/dev/null && __dequote "$word"; then
        word=$ret
    elif [[ $word == \~/* ]]; then
        word=$HOME/${word#\~/}
    fi
    printf '%s' "$word"
}

# The entry names of the package that begin with the word typed, quoted for the shell.
_skntool_entries() {
    local tool=$1 package cur line name
    package=$(_skntool_unquote "$2")
    cur=$(_skntool_unquote "$3")
    [[ -f $package ]] || return
    while IFS= read -r line; do
        printf -v name '%b' "$line"
        # A name the code page cannot map cannot be typed either.
        [[ $name == *$'\xef\xbf\xbd'* ]] && continue
        [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <("$tool" list -- "$package" 2>/dev/null)
}

_skntool() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n =: || return
    else
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
        cur=${words[cword]} prev=${words[cword - 1]}
    fi
    local tool=${words[0]}
    COMPREPLY=()
    [[ $tool == \~/* ]] && tool=$HOME/${tool#\~/}

    local answer=()
    mapfile -t answer < <("$tool" --complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
    case ${answer[0]} in
        words) COMPREPLY=("${answer[@]:1}") ;;
        files | dirs | skn | png) _skntool_files "${answer[0]}" "$cur" ;;
        entries) _skntool_entries "$tool" "${answer[1]}" "$cur" ;;
    esac
}

complete -F _skntool skntool
