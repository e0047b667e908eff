#!/usr/bin/env bash
# Installs a build tree into a throw-away prefix and checks that every file lands where the
# system looks for it, and that the installed binary and manual page work.
# Usage: install_layout.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for f in bin/murmex \
  share/man/man1/murmex.1.gz \
  share/bash-completion/completions/murmex \
  share/zsh/vendor-completions/_murmex \
  share/fish/vendor_completions.d/murmex.fish; do
  if [[ ! -f $prefix/$f ]]; then
    echo "missing: $f"
    status=1
  fi
done
[[ -x $prefix/bin/murmex ]] || { echo "not executable: bin/murmex"; status=1; }
((status == 0)) || exit 1

expected=$(tr -d '[:space:]' <"$(dirname "$0")/../../VERSION")
got=$("$prefix/bin/murmex" --version)
[[ $got == "$expected" ]] || { echo "--version printed '$got', want '$expected'"; exit 1; }

# The completion installed for bash is the one that registers _murmex.
bash --norc --noprofile -c "source '$prefix/share/bash-completion/completions/murmex'; complete -p murmex" |
  grep -qx 'complete -F _murmex murmex' || { echo "bash completion does not register"; exit 1; }

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l -P cat "$prefix/share/man/man1/murmex.1.gz" 2>&1)
  grep -q "murmex - import AI coding agent session logs" <<<"$page" || { echo "man page: $page"; exit 1; }
  grep -q "murmex $expected" <<<"$page" || { echo "man page lacks the version $expected"; exit 1; }
fi
echo "install layout ok"
