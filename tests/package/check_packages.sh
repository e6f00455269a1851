#!/usr/bin/env bash
# The packages as a user gets them. The .deb: its control fields, lintian, the
# desktop entry; then (as root) installed with dpkg -i, the installed programs
# run and their man pages read, and removed again with dpkg -r, also when a
# step fails. The zip: unpacked into a folder outside the build tree, its exes
# run from there under Wine.
# Usage: check_packages.sh PACKAGE.deb [PACKAGE.zip]   (no zip: its checks skipped)
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 PACKAGE.deb [PACKAGE.zip]" >&2; exit 2; }
deb=$(realpath "$1")
zip=
[ $# -eq 2 ] && zip=$(realpath "$2")

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" packages
# Set while the package is installed: a failure removes it again on the way out.
installed=
cleanup_more() {
  if [ -n "$installed" ]; then
    echo "== removing the package after a failure"
    run_dpkg "$tmp/remove.log" -r fx2asm || {
      echo "!! dpkg -r fx2asm failed: the package is still installed" >&2
      cat "$tmp/remove.log" >&2
    }
  fi
  [ -d "$tmp/prefix" ] && WINEPREFIX=$tmp/prefix timeout 30 wineserver -k 2>/dev/null
}
fail_logs+=("$tmp/wineboot.log" "$tmp/run.out")

# dpkg, waiting up to 15 minutes while apt or dpkg elsewhere holds its lock.
run_dpkg() {
  local log=$1 i
  shift
  for i in $(seq 180); do
    dpkg "$@" >"$log" 2>&1 && return 0
    grep -qi 'locked' "$log" || return 1
    sleep 5
  done
  return 1
}
# A part of the checks that this machine cannot run: said loudly, and the
# rest goes on; under CI=true, which installs everything, a failure.
skip_part() {
  echo "**************************************************************"
  echo "SKIPPED: $*"
  echo "**************************************************************"
  [ "${CI:-}" = true ] && fail "CI=true: nothing may be skipped"
  return 0
}
[ -f "$deb" ] || fail "no such package: $1"
[ -z "$zip" ] || [ -f "$zip" ] || fail "no such zip: $2"
# The CLI is in both packages or in neither.
contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
has_cli=
grep -q ' \./usr/bin/fx2asm-cli$' <<<"$contents" && has_cli=1

echo "== the .deb's control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fx2asm ] || fail "the package is not called fx2asm"
version=$(field Version)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+-[0-9]+$ ]] || fail "version $version is not upstream-revision"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer is not 'Name <address>'"
[ "$(field Description | wc -l)" -gt 3 ] || fail "the description has no long part"
# shlibdeps found the shared libraries that the programs link.
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libexpat1 libgtk-3-0; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
echo "   fx2asm $version; Depends: $depends"

echo "== lintian"
# Not meant for Debian's archive: no bug to close for a first upload.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
  >"$tmp/lintian.log" 2>&1
lintian_rc=$?
grep -v '^running with root privileges' "$tmp/lintian.log"
[ "$lintian_rc" = 0 ] || fail "lintian found errors or warnings"

echo "== the desktop entry"
mkdir "$tmp/deb"
dpkg-deb -x "$deb" "$tmp/deb" || fail "dpkg-deb -x failed"
desktop=usr/share/applications/fx2asm.desktop
desktop-file-validate "$tmp/deb/$desktop" || fail "desktop-file-validate refuses $desktop"

# One install at a time on this machine, whichever test run asks.
{ exec 9>/run/lock/fx2asm-package-test.lock; } 2>/dev/null || exec 9>"$tmp/lock"
if [ "$(id -u)" != 0 ]; then
  skip_part "installing the .deb: not root"
elif ! flock -w 900 9; then
  fail "another run has held the package test's lock for 15 minutes"
elif dpkg-query -W -f='${Status}' fx2asm 2>/dev/null | grep -q 'install ok'; then
  skip_part "installing the .deb: fx2asm is installed on this machine already; left alone"
else
  echo "== dpkg -i"
  installed=1
  run_dpkg "$tmp/install.log" -i "$deb" || { cat "$tmp/install.log" >&2; fail "dpkg -i failed"; }
  files=(/usr/bin/fx2asm /$desktop /usr/share/icons/hicolor/scalable/apps/fx2asm.svg
         /usr/share/icons/hicolor/48x48/apps/fx2asm.png /usr/share/man/man1/fx2asm.1.gz
         /usr/share/doc/fx2asm/README.md /usr/share/doc/fx2asm/demo.fx
         /usr/share/doc/fx2asm/copyright /usr/share/doc/fx2asm/changelog.Debian.gz)
  [ -n "$has_cli" ] && files+=(/usr/bin/fx2asm-cli /usr/share/man/man1/fx2asm-cli.1.gz)
  for f in "${files[@]}"; do
    [ -f "$f" ] || fail "$f was not installed"
  done
  desktop-file-validate "/$desktop" || fail "the installed desktop entry is refused"
  [ "$(command -v "$(sed -n 's/^Exec=//p' "/$desktop")")" = /usr/bin/fx2asm ] ||
    fail "the desktop entry does not start the installed fx2asm"
  # man finds each page and groff renders it without a warning.
  for page in fx2asm ${has_cli:+fx2asm-cli}; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find $page"
    MANWIDTH=80 man --warnings "$page" >"$tmp/$page.txt" 2>"$tmp/$page.warnings" ||
      fail "man $page failed"
    [ ! -s "$tmp/$page.warnings" ] || { cat "$tmp/$page.warnings" >&2; fail "man $page warns"; }
    grep -q '^EXIT STATUS' "$tmp/$page.txt" || fail "man $page has no EXIT STATUS"
  done

  echo "== the installed fx2asm on a terminal"
  python3 "$src/tests/e2e/lib/terminal_session.py" /usr/bin/fx2asm "$src" ||
    fail "the installed fx2asm did not convert on the terminal"

  if [ -n "$has_cli" ]; then
    echo "== the installed fx2asm-cli"
    cli_version=$(fx2asm-cli --version) || fail "fx2asm-cli --version failed"
    echo "   $cli_version"
    grep -qF " ${version%-*}" <<<"$cli_version" ||
      fail "fx2asm-cli --version does not say the package's version ${version%-*}"
    # Every long option of --help has its place in the man page.
    for option in $(fx2asm-cli --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "$option" "$tmp/fx2asm-cli.txt" || fail "man fx2asm-cli lacks $option"
    done
    (cd "$tmp" && fx2asm-cli -o demo.asm /usr/share/doc/fx2asm/demo.fx) ||
      fail "fx2asm-cli could not convert the installed example"
    cmp "$tmp/demo.asm" "$src/examples/demo-si.asm" || fail "fx2asm-cli's listing differs"
  else
    echo "!! this package has no fx2asm-cli: its checks are left out"
  fi

  echo "== dpkg -r"
  run_dpkg "$tmp/remove.log" -r fx2asm || { cat "$tmp/remove.log" >&2; fail "dpkg -r failed"; }
  installed=
  status=$(dpkg-query -W -f='${db:Status-Status}' fx2asm 2>/dev/null)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "fx2asm is $status after dpkg -r"
  for f in "${files[@]}"; do
    [ ! -e "$f" ] || fail "$f is still there after dpkg -r"
  done
fi

if [ -z "$zip" ]; then
  skip_part "the Windows zip: none was built"
  exit 0
fi
echo "== the zip, unpacked outside the build tree"
mkdir "$tmp/zip"
(cd "$tmp/zip" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
folder=$(find "$tmp/zip" -mindepth 1 -maxdepth 1 -type d)
[ "$(wc -l <<<"$folder")" = 1 ] || fail "the zip does not hold exactly one folder"
wanted=(fx2asm.exe README.txt demo.fx copyright.txt expat-COPYING.txt)
[ -n "$has_cli" ] && wanted+=(fx2asm-cli.exe)
for f in "${wanted[@]}"; do
  [ -f "$folder/$f" ] || fail "the zip lacks $f"
done
[ -n "$has_cli" ] || [ ! -e "$folder/fx2asm-cli.exe" ] || fail "the zip has fx2asm-cli.exe, the .deb has no fx2asm-cli"

for tool in wine wineboot wineserver Xvfb xdotool timeout; do
  command -v "$tool" >/dev/null || { skip_part "the zip's exes under Wine: no $tool"; exit 0; }
done
# Debian's wine runs 32-bit programs only with wine32:i386 installed.
if [ -e /usr/lib/wine/wine64 ] && [ ! -x /usr/lib/wine/wine ]; then
  skip_part "the zip's exes under Wine: 32-bit Wine is not installed (package wine32:i386)"
  exit 0
fi
mkdir -p "$tmp/home"
export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
start_display 1024x768x24
echo "== Wine prefix"
timeout 300 wineboot --init >"$tmp/wineboot.log" 2>&1 || fail "wineboot --init failed"
timeout 300 wineserver -w || fail "the Wine prefix did not settle within 300 s"
cd "$folder" || fail "cannot enter $folder"

if [ -n "$has_cli" ]; then
  echo "== fx2asm-cli.exe"
  timeout 60 wine fx2asm-cli.exe --version || fail "fx2asm-cli.exe --version failed"
  timeout 60 wine fx2asm-cli.exe -o demo.asm demo.fx || fail "fx2asm-cli.exe could not convert"
  cmp demo.asm "$src/examples/demo-si.asm" || fail "fx2asm-cli.exe's listing differs"
fi

echo "== fx2asm.exe: its open dialog, cancelled"
timeout 120 wine fx2asm.exe >"$tmp/run.out" 2>&1 &
program_pid=$!
for title in 'Selecciona un archivo con Fx de BroltTracker' 'Error!'; do
  # Up to 60 s: a loaded machine can take Wine that long to start a program.
  window=$(wait_for_window "$title" 60)
  [ -n "$window" ] || fail "fx2asm.exe showed no window titled '$title' within 60 s"
  timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus '$title'"
  sleep 0.3
  if [ "$title" = 'Error!' ]; then keys Return; else keys Escape; fi
done
expect_exit 0
echo "PASS"
