# Prints what zsh offers for a command line ended by Tab, with the
# completion functions of a folder: an interactive zsh in a pseudo-terminal,
# as a user's. The listing's escape sequences are dropped.
#   zsh -f zsh_complete.zsh FUNCTION_FOLDER WORDS
setopt extended_glob
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D; PS1='> '; LISTMAX=1000"
zpty -w shell "unsetopt zle_bracketed_paste 2>/dev/null; print -r -- ready-for-words"
# Wait until the set-up has run, reading everything it printed.
local chunk= seen= tries=0
while [[ $seen != *ready-for-words*ready-for-words* ]] && (( tries++ < 100 )); do
  zpty -r -t shell chunk && seen+=$chunk || sleep 0.05
done
zpty -n -w shell "$2"$'\t'
local listing=
tries=0
while (( tries++ < 40 )); do
  if zpty -r -t shell chunk; then listing+=$chunk; else sleep 0.05; fi
done
zpty -d shell
print -r -- "${${listing//$'\r'/}//$'\e'\[[0-9;?]#[a-zA-Z]/}"
