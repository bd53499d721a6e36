#!/usr/bin/env bash
# Loads the generated completion in bash and completes a table of command
# lines, each given as the words bash would split it into.
set -uo pipefail
source "$1"

failed=0
# expect "<replies>" word... : the last word is the one under the cursor.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quarn 2>/dev/null
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$want" ]; then
    echo "completing [$*]: got [$got], want [$want]" >&2
    failed=1
  fi
}

expect "deploy" quarn dep
expect "--strategy" quarn deploy --st
expect "start-first stop-first immediate" quarn deploy --strategy ''
expect "start-first stop-first" quarn deploy --strategy s
# "=" is a word break by default, so --strategy=s arrives as three words.
expect "start-first stop-first immediate" quarn deploy --strategy =
expect "stop-first" quarn deploy --strategy = sto
expect "--strategy=immediate" quarn deploy --strategy=i
expect "create destroy list" quarn apps ''
expect "--app -a --config --follow -f --help -h --instance --lines" quarn logs -
expect "--follow" quarn logs -a web --f
# The value of --org is no subcommand, even when it is spelled like one.
expect "usage" quarn billing --org usage us
# Inherited from quarn billing.
expect "--org" quarn billing usage --o
expect "list" quarn servers ''
expect "help" quarn hel
# After an argument a group takes no subcommand.
expect "" quarn nosuch ''
expect "" quarn deploy --wait-timeout ''

[ $failed -eq 0 ] && echo "all completions as expected"
exit $failed
