#!/usr/bin/env bash
# Builds the packages: the Debian package of the Linux programs and the zip of
# the Windows exes, and the zip of the web page (scripts/build-web.sh), into <outdir>
# (default build/packages).
# Usage: package.sh [--no-zip] [outdir]   (--no-zip: the .deb alone)
#
# The .deb is built in build/package with Debian's own compiler and linker
# flags (dpkg-buildflags, every hardening feature on); the zip from the cross
# build that scripts/build-windows.sh makes in build/windows. Only what the
# packages hold is built (target fx_installable). Either package that cannot
# be made here fails the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
zip=1
if [ "${1:-}" = --no-zip ]; then
  zip=
  shift
fi
out=${1:-build/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/fx2asm_*.deb "$out"/fx2asm-*-win32.zip "$out"/fx2asm-*-web.zip
jobs=$(nproc)

die() { echo "package: $*" >&2; exit 1; }

for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps file gzip; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

# The dates in the changelog and the man pages: the last commit's, the date of
# the sources rather than of the build.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

echo "== Debian package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build=$top/build/package
# CMake takes no CPPFLAGS: the preprocessor flags go with the compiler's.
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DFX_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null ||
  die "configuring the package build failed"
cmake --build "$build" -j "$jobs" --target fx_installable || die "the package build failed"
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB) || die "cpack could not make the .deb"
cp "$build"/packages/*.deb "$out/"

if [ -z "$zip" ]; then
  echo "== packages in $out (no zip)"
  ls -l "$out"
  exit 0
fi

echo "== Windows zip"
windows=$top/build/windows
bash scripts/build-windows.sh "$windows" || die "the Windows build failed"
# The exes link Expat statically: its licence goes beside them.
copying=$(find "$windows/expat/src" -maxdepth 3 -name COPYING -path '*expat*' | head -n 1)
[ -n "$copying" ] || die "no COPYING in Expat's source under $windows/expat/src"
cmake "$windows/cmake" -DFX_EXPAT_COPYING="$copying" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  >/dev/null || die "configuring the Windows build for the zip failed"
cmake --build "$windows/cmake" -j "$jobs" --target fx_installable ||
  die "building the Windows exes failed"
rm -f "$windows"/cmake/packages/*.zip
(cd "$windows/cmake" && cpack -G ZIP) || die "cpack could not make the zip"
cp "$windows"/cmake/packages/*.zip "$out/"

echo "== web page zip"
web=$top/build/web
bash scripts/build-web.sh "$web" || die "the web page's build failed"
version=$(sed -n 's/^project(fx2asm VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
python3 - "$web/site" "$out/fx2asm-$version-web.zip" "fx2asm-$version-web" <<'PY' ||
import os, sys, zipfile
site, archive, folder = sys.argv[1:]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(site)):
        z.write(os.path.join(site, name), f"{folder}/{name}")
PY
  die "zipping the web page failed"

echo "== packages in $out"
ls -l "$out"
