#!/usr/bin/env bash
# Builds the converter's web page with Debian's emscripten: a static site in <outdir>/site
# (index.html, fx2asm-web.js and the licences) that works opened from file:// or from
# any static host and asks the network for nothing.
# Usage: build-web.sh <outdir>
#
# Expat is built from Debian's own source package with emcc, fetched the way
# build-windows.sh fetches it; the build is kept in <outdir>/expat.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 <outdir>" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

die() { echo "build-web: $*" >&2; exit 1; }

for tool in emcmake emcc cmake python3; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

# emcc's optimiser needs acorn (Debian's node-acorn); a node that is not Debian's own
# looks for it here too.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# shellcheck source=lib/expat-source.sh
source "$top/scripts/lib/expat-source.sh"

expat_prefix=$out/expat/install
expat_stamp=$expat_prefix/.built
if [ ! -f "$expat_stamp" ]; then
  fetch_expat_source
  src=$(find "$out/expat/src" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' | head -n 1)
  [ -n "$src" ] || die "no unpacked expat source under $out/expat/src"
  [ -f "$src/CMakeLists.txt" ] || src=$src/expat
  [ -f "$src/CMakeLists.txt" ] || die "no CMakeLists.txt in the expat source"
  echo "== expat: building $(basename "$(dirname "$src")")/$(basename "$src") with emcc"
  rm -rf "$out/expat/build" "$expat_prefix"
  emcmake cmake -S "$src" -B "$out/expat/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$expat_prefix" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=ON \
    -DEXPAT_CHAR_TYPE=char >/dev/null || die "configuring expat failed"
  # As in the Windows build: the backported fixes test "#if XML_DTD == 1".
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$out/expat/build/expat_config.h"
  cmake --build "$out/expat/build" -j "$jobs" >/dev/null || die "building expat failed"
  cmake --install "$out/expat/build" >/dev/null || die "installing expat failed"
  cp "$src/COPYING" "$expat_prefix/COPYING"
  touch "$expat_stamp"
fi
expat_lib=$(find "$expat_prefix" -name 'libexpat*.a' | head -n 1)
[ -n "$expat_lib" ] && [ -f "$expat_prefix/include/expat.h" ] ||
  die "the expat build under $expat_prefix is incomplete; remove $out/expat and run again"

echo "== fx2asm-web.js"
emcmake cmake -S "$top" -B "$out/cmake" -DCMAKE_BUILD_TYPE=MinSizeRel -DFX_BUILD_TESTS=OFF \
  -DFX_BUILD_DIALOGS=OFF -DCMAKE_CXX_FLAGS=-fwasm-exceptions \
  -DEXPAT_INCLUDE_DIR="$expat_prefix/include" -DEXPAT_LIBRARY="$expat_lib" >/dev/null ||
  die "configuring the web build failed"
cmake --build "$out/cmake" -j "$jobs" --target fx2asm-web || die "building fx2asm-web failed"

echo "== the site"
site=$out/site
rm -rf "$site"
mkdir -p "$site"
python3 "$top/src/web/make_site.py" "$top" "$out/cmake/bin/fx2asm-web.js" "$site" ||
  die "laying out the site failed"
cp "$expat_prefix/COPYING" "$site/expat-COPYING.txt"
echo "== $site/index.html"
