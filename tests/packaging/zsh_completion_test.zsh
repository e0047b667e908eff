# The zsh completion at work: an interactive zsh on a pseudo-terminal (zsh/zpty) loads it with
# compinit, a line is typed with a Tab, and the listing zsh draws is compared.
# Usage: zsh -f zsh_completion_test.zsh COMPLETIONS_DIR
zmodload zsh/zpty
completions=$1
files=$(mktemp -d)
trap 'rm -rf $files' EXIT
touch $files/a.jsonl $files/b.jsonl

out=""
# Reads what the shell draws until the text holds $1 (a pattern) or 20 s have passed.
read_until() {
  local chunk deadline=$(( SECONDS + 20 ))
  while (( SECONDS < deadline )); do
    while zpty -r -t z chunk; do
      chunk=${chunk//$'\r'/}
      out+=${chunk//$'\e'\[\?2004[hl]/}  # bracketed paste on and off
    done
    [[ $out == $~1 ]] && return 0
    sleep 0.02
  done
  return 1
}

# One shell for every case: loading compinit is the slow part.
zpty z 'TERM=dumb zsh -f -i'
# The prompt is set from a variable so that the echoed command line does not contain it.
zpty -w z "fpath=($completions \$fpath); autoload -U compinit; compinit -u -D; p=READY; PROMPT=\"\$p> \""
read_until '*READY> *' || { print "FAIL: no prompt from zsh"; exit 1; }

# The words zsh lists for the line $1 (a Tab typed after it), sorted, on one line.
listing() {
  local line=$1
  out=""
  zpty -w -n z "$line"$'\t'
  # Done when the prompt has been drawn again below the listing (the typed line is echoed
  # first, after the prompt that is already there).
  read_until "*${(b)line}*READY> ${(b)line}*"
  local -a rows words
  rows=(${(f)out})
  local row seen=0
  for row in $rows; do
    if [[ $row == *"$line"* ]]; then
      (( seen++ ))
      continue
    fi
    (( seen == 1 )) || continue
    [[ $row == *' -- '* ]] && row=${row%% -- *}
    words+=(${=row})
  done
  print -r -- ${(o)words}
  # Ctrl+C drops the line; wait for the fresh prompt.
  out=""
  zpty -w -n z $'\C-c'
  read_until '*READY> *'
}

failures=0
check() {
  local got=$(listing $1)
  if [[ $got != $2 ]]; then
    print -r -- "FAIL: [$1] lists [$got], want [$2]"
    (( failures++ ))
  else
    print -r -- "ok: [$1] lists [$got]"
  fi
}

check 'murmex ' 'config help import login'
check 'murmex help ' 'config import login'
check 'murmex import --source ' 'claude codex pi'
check 'murmex import -s ' 'claude codex pi'
check 'murmex import --visibility=' 'private public unlisted'
check 'murmex import --picker ' 'auto fzf tui'
check "murmex import --path $files/" 'a.jsonl b.jsonl'
check "murmex config --config $files/" 'a.jsonl b.jsonl'
check 'murmex login --' '--config --help --host --label --no-browser --version'
zpty -d z
exit $(( failures > 0 ))
