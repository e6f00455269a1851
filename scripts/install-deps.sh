#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (as root, with apt-get).
# Usage: install-deps.sh [linux|all]   (all adds the Windows cross build, Wine and
#                                      the package tools)
set -euo pipefail
what=${1:-all}

linux_packages=(cmake g++ make pkg-config libgtest-dev libexpat1-dev libgtk-3-dev
                libz80ex-dev pasmo sdcc z80asm
                libcli11-dev binutils-z80 gcc crasm  # the command-line converter and its tests
                strace procps  # its signal checks: a held fsync, pgrep
                xvfb xauth xdotool python3 ca-certificates
                sox chromium python3-pil  # the preview's sound and browser tests
                emscripten binaryen node-acorn dpkg-dev  # the web page (scripts/build-web.sh)
                openmsx cbios fuse-emulator-sdl  # the player inside machine emulators
                valgrind clang libclang-rt-14-dev llvm  # memory checks and fuzzing
                eatmydata)  # the bench's run of many outputs with syncing disabled
windows_packages=(g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686 dpkg-dev
                  xz-utils)
wine_packages=(wine wine32:i386 procps)  # procps: pgrep, for the limits test's memory figures
# Packages: the icon and man pages made at every build; with all, the tools that
# build and check the .deb and the Windows icon's converter.
package_packages=(librsvg2-bin help2man)
package_all_packages=(dpkg-dev file lintian desktop-file-utils man-db icoutils)

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "install-deps: not root or no apt-get; using what is installed" >&2
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
wanted=("${linux_packages[@]}")
if [ "$what" = all ]; then
  wanted+=("${windows_packages[@]}")
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  wanted+=("${wine_packages[@]}")
fi
wanted+=("${package_packages[@]}")
# npm for asm80 below: Debian's, unless the machine has one already.
command -v npm >/dev/null || wanted+=(npm)
[ "$what" = all ] && wanted+=("${package_all_packages[@]}")
todo=$(missing "${wanted[@]}")
if [ -n "$todo" ]; then
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $todo
fi

# asm80, an assembler the command line's tests run, and axe-core, the accessibility checker
# the web page's test runs, from the registry npm is configured for: the versions
# scripts/npm/package-lock.json pins (and what they need), in a folder of its own
# (FX_NPM_DIR), never installed globally. Two runs at once (two clones on one machine)
# take turns.
npm_dir=${FX_NPM_DIR:-/opt/fx2asm-npm}
npm_spec=$(dirname "$0")/npm
mkdir -p "$npm_dir"
{
  flock -w 900 9 || { echo "install-deps: $npm_dir.lock has been held for 15 minutes" >&2; exit 1; }
  if ! cmp -s "$npm_spec/package-lock.json" "$npm_dir/package-lock.json" ||
     [ ! -x "$npm_dir/node_modules/.bin/asm80" ] ||
     [ ! -f "$npm_dir/node_modules/axe-core/axe.min.js" ]; then
    cp "$npm_spec/package.json" "$npm_spec/package-lock.json" "$npm_dir/"
    (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
} 9>"$npm_dir.lock"
