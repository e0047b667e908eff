# bash completion for murmex                                  -*- shell-script -*-
# Completes the commands, each command's flags, the values of --source, --visibility and
# --picker, and file names for --path and --config.

_murmex_commands="login config import help"
_murmex_root_flags="-h --help --version"
_murmex_flags_login="-c --config --host --label --no-browser"
_murmex_flags_config="-c --config"
_murmex_flags_import="-c --config -s --source --path --visibility --title --host --match --picker --all"
# Flags that take a value (the next word, or after "=").
_murmex_value_flags="-c --config -s --source --path --visibility --title --host --match --picker --label"

# COMPREPLY from compgen, one reply per line, so that file names keep their blanks.
_murmex_reply() {
    mapfile -t COMPREPLY < <(compgen "$@")
}

# Completes the value of flag $1 from the word $2, each reply prefixed with $3 (for a
# "--flag=value" word that bash did not split at "="); returns 1 when the flag takes no value.
_murmex_value() {
    local flag=$1 cur=$2 prefix=${3-}
    case $flag in
        -s | --source) _murmex_reply -W "codex claude pi" -- "$cur" ;;
        --visibility) _murmex_reply -W "private unlisted public" -- "$cur" ;;
        --picker) _murmex_reply -W "tui auto fzf" -- "$cur" ;;
        -c | --config | --path)
            compopt -o filenames 2>/dev/null
            _murmex_reply -f -- "$cur"
            ;;
        --title | --host | --match | --label) COMPREPLY=() ;;
        *) return 1 ;;
    esac
    if [[ -n $prefix ]]; then
        local i
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=$prefix${COMPREPLY[i]}; done
    fi
    return 0
}

_murmex() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The command is the first word that is neither a flag nor a flag's value.
    local command="" word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -* | =) ;;
            *)
                local before=${COMP_WORDS[i - 1]}
                if [[ $before == = || " $_murmex_value_flags " == *" $before "* ]]; then
                    continue
                fi
                command=$word
                break
                ;;
        esac
    done

    if [[ $command == help ]]; then
        ((COMP_CWORD == i + 1)) && _murmex_reply -W "login config import" -- "$cur"
        return 0
    fi

    # "--flag=value" as one word, or split by bash into "--flag" "=" "value".
    if [[ $cur == --*=* ]]; then
        _murmex_value "${cur%%=*}" "${cur#*=}" "${cur%%=*}=" && return 0
    fi
    if [[ $cur == = ]]; then
        _murmex_value "$prev" "" && return 0
    fi
    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        _murmex_value "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" && return 0
    fi
    # "--flag value"
    if [[ " $_murmex_value_flags " == *" $prev "* ]]; then
        _murmex_value "$prev" "$cur"
        return 0
    fi

    local flags=$_murmex_root_flags
    case $command in
        login) flags="$flags $_murmex_flags_login" ;;
        config) flags="$flags $_murmex_flags_config" ;;
        import) flags="$flags $_murmex_flags_import" ;;
    esac
    if [[ -z $command && $cur != -* ]]; then
        _murmex_reply -W "$_murmex_commands" -- "$cur"
    elif [[ $cur == -* || -n $command ]]; then
        _murmex_reply -W "$flags" -- "$cur"
    fi
    return 0
}

complete -F _murmex murmex
