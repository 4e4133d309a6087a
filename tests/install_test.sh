#!/usr/bin/env bash
# The install and the Debian package of a configured and built tree (default: build): the manual
# pages are lint-clean and render, an install into a scratch prefix holds exactly the expected
# files, and the package builds, passes lintian without errors, and its unpacked vitrine runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

echo "-- manual pages"
for page in man/vitrine.1 man/describe.1; do
  lint=$(mandoc -Tlint -W warning "$page" 2>&1) || fail "mandoc reports on $page: $lint"
  rendered=$(MANWIDTH=80 man -l "$page" 2>"$scratch/man.err") || fail "man -l $page failed"
  [ ! -s "$scratch/man.err" ] || fail "man -l $page: $(cat "$scratch/man.err")"
  grep -q '^NAME' <<<"$rendered" || fail "man -l $page shows no NAME section"
done

echo "-- install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" --strip >/dev/null
expected="bin/describe
bin/vitrine
share/bash-completion/completions/describe
share/bash-completion/completions/vitrine
share/doc/vitrine/LICENSE
share/man/man1/describe.1.gz
share/man/man1/vitrine.1.gz
share/vitrine/background.gif
share/vitrine/file.gif
share/vitrine/new.gif
share/vitrine/vitrine.ini"
installed=$(cd "$scratch/prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$installed"))"
for program in vitrine describe; do
  file "$scratch/prefix/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
  bash -n "$scratch/prefix/share/bash-completion/completions/$program" || fail "completion of $program"
done

echo "-- Debian package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "no dependencies found by dpkg-shlibdeps: '$depends'"
if command -v lintian >/dev/null; then
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  grep -v '^running with root privileges' <<<"$report" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors"
fi
dpkg -x "$deb" "$scratch/unpacked"
version=$(dpkg-deb -f "$deb" Version)
shown=$(cd "$scratch" && "$scratch/unpacked/usr/bin/vitrine" --version 2>&1) || fail "unpacked vitrine --version: $shown"
[ "$shown" = "vitrine $version" ] || fail "unpacked vitrine --version says '$shown', not 'vitrine $version'"

echo "-- the package's configuration"
[ "$(dpkg-deb -I "$deb" conffiles)" = "/etc/vitrine.ini" ] || fail "/etc/vitrine.ini is not the package's conffile"
cmp -s "$scratch/unpacked/etc/vitrine.ini" dist/vitrine.ini || fail "the package's /etc/vitrine.ini is not dist/vitrine.ini"
# Right after installing, vitrine works in any folder of any user with the package's /etc/vitrine.ini,
# which that user may read and not write: no note, exit 0. The package's /etc is laid over the real
# one in a mount namespace of the test's own, so nothing of the machine changes.
mkdir -m 777 "$scratch/site" "$scratch/home"
echo alpha >"$scratch/site/a.txt"
chmod 755 "$scratch"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  status=0
  unshare -m sh -c 'mount -t overlay overlay -o "lowerdir=$1/unpacked/etc:/etc" /etc && cd "$1/site" &&
    exec env -i HOME="$1/home" PATH=/usr/bin:/bin setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$1/unpacked/usr/bin/vitrine" >"$1/run.out" 2>"$1/run.err"' sh "$scratch" || status=$?
  [ "$status" -eq 0 ] || fail "vitrine with the installed /etc/vitrine.ini: exit $status: $(cat "$scratch/run.err")"
  [ ! -s "$scratch/run.err" ] || fail "vitrine with the installed /etc/vitrine.ini says: $(cat "$scratch/run.err")"
  grep -q '^Using config file: /etc/vitrine.ini$' "$scratch/run.out" || fail "the installed /etc/vitrine.ini was not used"
  grep -q 'a.txt' "$scratch/site/index.html" || fail "the page of a run with the installed /etc/vitrine.ini lists no a.txt"
  cmp -s "$scratch/unpacked/etc/vitrine.ini" dist/vitrine.ini || fail "a run as another user changed /etc/vitrine.ini"
else
  echo "install test: skipped the run with the installed /etc/vitrine.ini (needs root and a mount namespace)"
fi
echo "install test: passed"
