# bash completion for morvik-convert
#
# The options come from the program's own --help, so new options complete without a
# change here; only the values of options that take a fixed set are listed.

_morvik_convert()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -h | --help | --version)
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        --config)
            _filedir toml
            return
            ;;
        --period)
            COMPREPLY=($(compgen -W 'ideographic fullwidth' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'text json sarif github' -- "$cur"))
            return
            ;;
        --columns)
            COMPREPLY=($(compgen -W 'characters bytes display' -- "$cur"))
            return
            ;;
        --syntax)
            COMPREPLY=($(compgen -W 'text markdown auto' -- "$cur"))
            return
            ;;
        --only | --except | --add | --protect)
            # A comma-separated list: complete the word after the last comma.
            local classes='letters digits punct space kana symbols hangul'
            [[ $prev == --protect ]] && classes='numbers urls'
            local head=
            [[ $cur == *,* ]] && head=${cur%,*},
            COMPREPLY=($(compgen -P "$head" -W "$classes" -- "${cur##*,}"))
            compopt -o nospace
            return
            ;;
        --encoding | --output-encoding)
            # The names iconv knows, as it lists them ("GB18030//"), and for reading,
            # auto: each file's own, e.g. --encoding=auto; then, for example,
            # --encoding=CP932 --output-encoding=UTF-8 makes a Windows file UTF-8.
            local auto=
            [[ $prev == --encoding ]] && auto=auto
            COMPREPLY=($(compgen -W '$auto $(iconv -l 2>/dev/null | command sed -e "s@/*\$@@" -e "s/,//g")' -- "$cur"))
            return
            ;;
        --keep | --backup | --stdin-filename | -j | --jobs | --include | --exclude)
            return
            ;;
    esac

    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    _filedir
} &&
    complete -F _morvik_convert morvik-convert

# ex: filetype=sh
