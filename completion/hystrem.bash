# Bash completion for hystrem: its options, their fixed values, and file names.
#
# The options are read from `hystrem --help` of the very program being completed (once
# per program and shell), so the list cannot drift from the program: an option is a
# "--name" the help lists at the start of a line; it takes a value when one word follows
# it there ("--jobs N", "--drift linear"). The values offered for it are the
# alternatives the help writes as "--name a|b|c", or its lower-case word; a value named
# DIR is a folder, OUT or FILE a file name. Everything else, and every word after "--",
# completes as a file name.

_hystrem_read_help() {
  local program=$1 line option value
  local re_choice='(--[a-z0-9][a-z0-9-]*) ([a-z0-9][a-z0-9:.]*(\|[a-z0-9][a-z0-9:.]*)+)'
  _hystrem_help_program=$program
  _hystrem_options=()
  declare -gA _hystrem_value_of=() _hystrem_choices_of=()
  local help
  help=$("$program" --help 2>/dev/null) || help=""
  while IFS= read -r line; do
    if [[ $line =~ ^\ *(--[a-z0-9][a-z0-9-]*)(\ ([^ ]+))?(\ .*)?$ ]]; then
      option=${BASH_REMATCH[1]}
      value=${BASH_REMATCH[3]}
      [[ -n ${_hystrem_value_of[$option]+set} ]] || _hystrem_options+=("$option")
      _hystrem_value_of[$option]=$value
      if [[ $value =~ ^[a-z][a-z0-9]*$ && -z ${_hystrem_choices_of[$option]-} ]]; then
        _hystrem_choices_of[$option]=$value
      fi
    fi
    # Alternatives anywhere in the text, such as the usage lines' "[--format csv|json]".
    local rest=$line
    while [[ $rest =~ $re_choice ]]; do
      _hystrem_choices_of[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]//|/ }
      rest=${rest#*"${BASH_REMATCH[0]}"}
    done
  done <<<"$help"
}

_hystrem_files() {
  local cur=$1 kind=${2:-files}
  compopt -o filenames 2>/dev/null
  if [[ $kind == dirs ]]; then
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

_hystrem() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" program i
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  program=${COMP_WORDS[0]}
  program=$(type -P -- "$program" 2>/dev/null) || program=""
  COMPREPLY=()
  if [[ -z $program ]]; then
    _hystrem_files "$cur"
    return 0
  fi
  [[ ${_hystrem_help_program-} == "$program" ]] || _hystrem_read_help "$program"

  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _hystrem_files "$cur"
      return 0
    fi
  done

  if [[ -n $prev && -n ${_hystrem_value_of[$prev]-} ]]; then
    local value=${_hystrem_value_of[$prev]}
    if [[ -n ${_hystrem_choices_of[$prev]-} ]]; then
      mapfile -t COMPREPLY < <(compgen -W "${_hystrem_choices_of[$prev]}" -- "$cur")
    elif [[ $value == DIR ]]; then
      _hystrem_files "$cur" dirs
    elif [[ $value == OUT* || $value == FILE* ]]; then
      _hystrem_files "$cur"
    fi
    return 0
  fi

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-- ${_hystrem_options[*]}" -- "$cur")
    return 0
  fi
  _hystrem_files "$cur"
}

complete -F _hystrem hystrem
