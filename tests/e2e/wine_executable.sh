#!/usr/bin/env bash
# The cross-built fx2asm.exe as a file: a 32-bit x86 GUI program that needs no
# DLL beyond Windows' own and carries the manifest asking for the version 6
# common controls, and the program's icon.
# Usage: wine_executable.sh PATH-TO-LINUX-FX2ASM   (FX_WINDOWS_EXE: the .exe, empty: skipped)
set -uo pipefail
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
exe=${FX_WINDOWS_EXE:-}
# shellcheck source=lib/common.sh
source "$src/tests/e2e/lib/common.sh" executable
[ -n "$exe" ] || skip "checks of fx2asm.exe: no Windows build (FX_WINDOWS_EXE is empty)"
objdump=i686-w64-mingw32-objdump
need_tools "$objdump"

[ -f "$exe" ] || fail "FX_WINDOWS_EXE names no file: $exe"

headers=$("$objdump" -p "$exe") || fail "$objdump cannot read $exe"
grep -q '^Magic.*(PE32)$' <<<"$headers" || fail "not a 32-bit (PE32) image"
grep -q '^architecture: i386' < <("$objdump" -f "$exe") || fail "not an x86 image"
grep -q '^Subsystem.*(Windows GUI)$' <<<"$headers" || fail "not a GUI program: a console would open"

# Every imported DLL must be one that every Windows installation has.
system_dlls='^(kernel32|user32|comdlg32|comctl32|ole32|msvcrt)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ -n "$imports" ] || fail "no imports found"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
unexpected=$(tr '[:upper:]' '[:lower:]' <<<"$imports" | grep -Ev "$system_dlls")
[ -z "$unexpected" ] || fail "imports DLLs that Windows does not ship: $unexpected"

# The manifest is resource 1 of type 24 (RT_MANIFEST); its text is in .rsrc.
manifest=$("$objdump" -s -j .rsrc "$exe" | sed -n 's/^ [0-9a-f]\{4,\} .\{35\}  //p' | tr -d '\n')
for needle in 'name="Microsoft.Windows.Common-Controls"' 'version="6.0.0.0"' \
              'processorArchitecture="X86"'; do
  grep -qF "$needle" <<<"$manifest" || fail "the manifest lacks $needle"
done
# The icon that Explorer shows: a group icon (type 14) and its images (type 3)
# among the resource types.
types=$(sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x\([0-9a-f]*\),.*/\1/p' <<<"$headers" | tr '\n' ' ')
for type in 00000e 000003; do
  grep -qw "$type" <<<"$types" || fail "no resource of type 0x$type: the icon is missing"
done
echo "PASS"
