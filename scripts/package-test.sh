#!/usr/bin/env bash
# Checks a murmex .deb: its control fields, then unpacks it into a throw-away root and runs
# the packaged binary and manual page from there.
#   scripts/package-test.sh PACKAGE.deb      check this package (`make package` does)
#   scripts/package-test.sh --build DIR      build the package from the build tree DIR first
# Exits 77 (skipped) when dpkg-deb is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v dpkg-deb >/dev/null; then
  echo "package-test: skipped: dpkg-deb is not installed (package dpkg)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(tr -d '[:space:]' <VERSION)

if [[ ${1-} == --build ]]; then
  build=$(cd "$2" && pwd)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
  debs=("$work"/out/murmex_*.deb)
else
  debs=("$@")
fi
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "package-test: expected exactly one package, got: ${debs[*]-none}"
  exit 1
fi
deb=$(realpath "${debs[0]}")

fail() {
  echo "package-test: $*"
  exit 1
}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == murmex ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', VERSION holds '$version'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
# libcurl is opened at run time; the C library comes from dpkg-shlibdeps.
[[ $depends == *libcurl4* ]] || fail "Depends lacks libcurl4: $depends"
[[ $depends == *libc6* ]] || fail "Depends lacks what dpkg-shlibdeps finds (libc6): $depends"

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/murmex usr/share/man/man1/murmex.1.gz usr/share/bash-completion/completions/murmex \
  usr/share/zsh/vendor-completions/_murmex usr/share/fish/vendor_completions.d/murmex.fish; do
  [[ -f $root/$f ]] || fail "missing from the package: /$f"
done

got=$("$root/usr/bin/murmex" --version) || fail "murmex --version failed"
[[ $got == "$version" ]] || fail "murmex --version printed '$got'"

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l -P cat "$root/usr/share/man/man1/murmex.1.gz" 2>&1) || fail "man -l failed: $page"
  grep -q "murmex - import AI coding agent session logs" <<<"$page" || fail "man page did not render: $page"
else
  echo "package-test: man is not installed (package man-db); the page was not rendered"
fi

# The dependencies resolve here, as `apt-get install ./murmex_*.deb` needs them to.
if command -v apt-get >/dev/null; then
  apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
fi
echo "package-test: $(basename "$deb") ok (Depends: $depends)"
