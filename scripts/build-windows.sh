#!/usr/bin/env bash
# Cross-builds fx2asm.exe and fx2asm-cli.exe for 32-bit Windows with MinGW-w64.
# Usage: build-windows.sh <outdir>   (leaves <outdir>/fx2asm.exe, <outdir>/fx2asm-cli.exe
# and the test programs <outdir>/os_files_contract.exe and os_files_contract_wide.exe)
#
# Debian ships no MinGW build of Expat, so Debian's own expat source package is
# fetched with apt-get source through a private apt configuration under
# <outdir>/apt (the machine's apt setup is left alone) and built statically
# with the same toolchain. The result is kept in <outdir>/expat, so later runs
# go straight to building the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 <outdir>" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
toolchain=$top/cmake/mingw-i686.cmake
jobs=$(nproc)

die() { echo "build-windows: $*" >&2; exit 1; }

for tool in i686-w64-mingw32-gcc i686-w64-mingw32-g++ i686-w64-mingw32-windres cmake \
            rsvg-convert icotool; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh all installs it)"
done

expat_prefix=$out/expat/install
expat_stamp=$expat_prefix/.built

# shellcheck source=lib/expat-source.sh
source "$top/scripts/lib/expat-source.sh"

build_expat() {
  fetch_expat_source
  local src name
  src=$(find "$out/expat/src" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' | head -n 1)
  [ -n "$src" ] || die "no unpacked expat source under $out/expat/src"
  # The package keeps the library's CMake project either at the top or in expat/.
  name=$(basename "$src")
  [ -f "$src/CMakeLists.txt" ] || src=$src/expat
  [ -f "$src/CMakeLists.txt" ] || die "no CMakeLists.txt in the expat source"
  echo "== expat: building $name statically for i686"
  rm -rf "$out/expat/build" "$expat_prefix"
  cmake -S "$src" -B "$out/expat/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$expat_prefix" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=ON -DEXPAT_CHAR_TYPE=char >/dev/null ||
    die "configuring expat failed"
  # Debian builds the package with autotools, whose config header says
  # "#define XML_DTD 1"; its backported security fixes test "#if XML_DTD == 1",
  # which the CMake header's bare "#define XML_DTD" fails to compile.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$out/expat/build/expat_config.h"
  grep -qx '#define XML_DTD 1' "$out/expat/build/expat_config.h" ||
    die "expat's config header does not enable DTD support"
  cmake --build "$out/expat/build" -j "$jobs" >/dev/null || die "building expat failed"
  cmake --install "$out/expat/build" >/dev/null || die "installing expat failed"
  touch "$expat_stamp"
}

[ -f "$expat_stamp" ] || build_expat

expat_lib=$(find "$expat_prefix" -name 'libexpat*.a' | head -n 1)
[ -n "$expat_lib" ] && [ -f "$expat_prefix/include/expat.h" ] ||
  die "the expat build under $expat_prefix is incomplete; remove $out/expat and run again"

echo "== fx2asm.exe, fx2asm-cli.exe"
rm -f "$out/fx2asm.exe" "$out/fx2asm-cli.exe" "$out/os_files_contract.exe" \
      "$out/os_files_contract_wide.exe"
# The tests' switch builds the contract programs; the tests themselves are not cross-built.
(cd "$top" && cmake --preset windows -B "$out/cmake" -DFX_BUILD_TESTS=ON \
  -DEXPAT_INCLUDE_DIR="$expat_prefix/include" -DEXPAT_LIBRARY="$expat_lib" >/dev/null) ||
  die "configuring fx2asm failed"
cmake --build "$out/cmake" -j "$jobs" --target fx2asm fx2asm-cli os_files_contract \
  os_files_contract_wide ||
  die "building fx2asm.exe and fx2asm-cli.exe failed"
cp "$out/cmake/bin/fx2asm.exe" "$out/fx2asm.exe"
cp "$out/cmake/bin/fx2asm-cli.exe" "$out/fx2asm-cli.exe"
# The file calls' contract program, which the Wine tests run next to fx2asm.exe.
cp "$out/cmake/bin/os_files_contract.exe" "$out/os_files_contract.exe"
cp "$out/cmake/bin/os_files_contract_wide.exe" "$out/os_files_contract_wide.exe"
echo "== $out/fx2asm.exe, $out/fx2asm-cli.exe"
