# bash completion for skntool: commands, options, package files, and entry names read from
# the package with "skntool list" (whose escapes printf %b undoes).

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
    local tool=${words[0]} command=${words[1]}
    COMPREPLY=()
    [[ $tool == \~/* ]] && tool=$HOME/${tool#\~/}

    if ((cword == 1)); then
        local commands
        commands=$("$tool" --help 2>/dev/null | sed -n 's/^  skntool \([a-z][a-z-]*\).*/\1/p')
        [[ -n $commands ]] || commands="list info create add remove extract set-id verify render"
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local options="" valued=""
    case $command in
        list) options="-l --json" ;;
        info) options="--json" ;;
        create) options="--force" ;;
        extract) options="-C -n --no-clobber -i --index" valued="-C" ;;
        remove) options="-i --index" ;;
        render) options="-i --index --background" valued="--background" ;;
        check) options="--json" ;;
        convert) options="--dither --matte" valued="--matte" ;;
        import) options="--as --dither --matte --replace" valued="--as --matte" ;;
        export) options="-C -i --index" valued="-C" ;;
        thumbnail) options="-s --size" valued="-s --size" ;;
        add | set-id | verify) ;;
        *) return ;;
    esac

    case $prev in
        -C) [[ $valued == *-C* ]] && { _skntool_files dirs "$cur"; return; } ;;
        --background | --matte | -s | --size) [[ " $valued " == *" $prev "* ]] && return ;;
        --as) [[ $valued == *--as* ]] && { COMPREPLY=($(compgen -W "b15 tgf" -- "$cur")); return; } ;;
    esac

    # The operands before the word being completed; options stand before the first operand.
    local operands=() i word ended=""
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        if [[ -z $ended && ${#operands[@]} -eq 0 ]]; then
            if [[ $word == -- ]]; then
                ended=1
                continue
            fi
            if [[ $word == -?* ]]; then
                [[ " $valued " == *" $word "* ]] && i=$((i + 1))
                continue
            fi
        fi
        operands+=("$word")
    done
    local position=${#operands[@]}

    if [[ $position -eq 0 && -z $ended && $cur == -* && -n $options ]]; then
        COMPREPLY=($(compgen -W "$options --" -- "$cur"))
        return
    fi
    if ((position == 0)); then
        if [[ $command == convert || $command == thumbnail ]]; then
            _skntool_files files "$cur"
        else
            _skntool_files skn "$cur"
        fi
        return
    fi
    case $command in
        create | add) _skntool_files files "$cur" ;;
        remove | extract | export) _skntool_entries "$tool" "${operands[0]}" "$cur" ;;
        import) _skntool_files files "$cur" ;;
        convert) _skntool_files files "$cur" ;;
        thumbnail) _skntool_files png "$cur" ;;
        render)
            case $position in
                1) _skntool_entries "$tool" "${operands[0]}" "$cur" ;;
                2) _skntool_files png "$cur" ;;
            esac
            ;;
    esac
}

complete -F _skntool skntool
