# Completes a few command lines in an interactive zsh on a pseudo-terminal,
# with the generated _quarn on its fpath, and reads back what each line has
# become. Usage: zsh -f zsh_completion_test.zsh <folder holding _quarn>
zmodload zsh/zpty
zpty z zsh -f -i
# A widget shows the edited line between markers, then clears it.
zpty -w z "PS1='ready%% '; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D;" \
  "setopt nobeep; show() { zle -M \"<<\$BUFFER>>\"; BUFFER= }; zle -N show; bindkey '^X^D' show"
zpty -r z out '*ready% ' || exit 1

failed=0
expect() {
  zpty -w -n z "$1"$'\t\C-x\C-d'
  zpty -r z out '*<<*>>*' || exit 1
  out=${${out##*<<}%%>>*}
  if [[ $out != "$2" ]]; then
    print -r -- "completing [$1]: got [$out], want [$2]" >&2
    failed=1
  fi
}

expect 'quarn dep' 'quarn deploy '
expect 'quarn deploy --st' 'quarn deploy --strategy '
expect 'quarn deploy --strategy imm' 'quarn deploy --strategy immediate '
expect 'quarn billing --org usage us' 'quarn billing --org usage usage '
expect 'quarn billing usage --o' 'quarn billing usage --org '
expect 'quarn logs --fol' 'quarn logs --follow '
zpty -d z
(( failed == 0 )) && print "all completions as expected"
exit $failed
