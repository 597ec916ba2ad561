#!/usr/bin/env bash
# The bash completion against the program it completes: usage completion_test.sh
# COMPLETION_SCRIPT HYSTREM_BINARY. Each case types a command line and checks what the
# completion offers for its last word, in a scratch folder of known files.
set -uo pipefail
export LC_ALL=C
completion=$(realpath "$1")
program=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir figures shots
touch SED1.VSM S2.vsm loop.txt
# shellcheck source=/dev/null
source "$completion"

failures=0
# check NAME EXPECTED WORD...: the offers for the last WORD, sorted, blank-separated.
check() {
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _hystrem
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got != "$expected" ]]; then
    echo "FAIL $name: offered [$got], expected [$expected]"
    failures=$((failures + 1))
  fi
}

check "an option by its start" "--format" --for
check "options sharing a start" "--day-plot --day-plot-bcr --day-plot-labels --day-plot-log --day-plot-mixing --day-plot-values" --batch --day
check "a value from the usage line's alternatives" "csv json magic" --batch --format ""
check "alternatives by their start" "saturated" --batch --day-plot-values s
check "the figures' formats" "pdf png svg" --plot-format ""
check "a value the help gives as its word" "linear" --import O.VSM --drift ""
check "a folder for DIR" "figures shots" --batch --plots ""
check "a file name for OUT" "S2.vsm SED1.VSM figures loop.txt shots" --batch --day-plot ""
check "no offer for a number" "" --jobs ""
check "file names by default" "S2.vsm SED1.VSM" --batch S
check "after --, file names only" "" --batch -- --f

# Every option the help lists is offered, and nothing else that looks like one.
COMP_WORDS=("$program" --)
COMP_CWORD=1
_hystrem
offered=$(printf '%s\n' "${COMPREPLY[@]}" | grep -v '^--$' | sort | paste -sd' ')
listed=$("$program" --help | grep -oE '^ +--[a-z0-9-]+' | tr -d ' ' | sort -u | paste -sd' ')
if [[ $offered != "$listed" ]]; then
  echo "FAIL every option: offered [$offered], the help lists [$listed]"
  failures=$((failures + 1))
fi
for option in --batch --high-field --import --version --jobs --plot-format; do
  [[ " $offered " == *" $option "* ]] || { echo "FAIL $option not offered"; failures=$((failures + 1)); }
done

# A program that is not there: file names, no error.
COMP_WORDS=(hystrem-not-installed --f)
COMP_CWORD=1
_hystrem 2>"$scratch/err"
[[ ! -s $scratch/err ]] || { echo "FAIL a missing program printed: $(cat "$scratch/err")"; failures=$((failures + 1)); }

if ((failures > 0)); then
  echo "$failures completion cases failed"
  exit 1
fi
echo "completion: every case passed"
