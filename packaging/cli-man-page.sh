#!/bin/sh
# Makes fx2asm-cli's man page with help2man from its own --help. The Makefile rules at
# the end of --help go into an EXAMPLES section one line each (help2man would fill them
# into one paragraph, which no make takes).
# Usage: cli-man-page.sh FX2ASM-CLI INCLUDE.h2m OUTPUT.1   (HELP2MAN names help2man)
set -eu
cli=$1 include=$2 out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program as help2man sees it: its --help without the rules.
cat >"$work/fx2asm-cli" <<SH
#!/bin/sh
"$cli" "\$@" | sed '/^Example Makefile rules/,\$d'
SH
chmod +x "$work/fx2asm-cli"
{
  cat "$include"
  echo
  echo '[EXAMPLES]'
  "$cli" --help | sed -n '/^Example Makefile rules/,$p' | sed -n '1,/^  /{/^  /!p}' |
    sed 's/\\/\\e/g; s/-/\\-/g; s/^[.'"'"']/\\\&&/'
  echo '.PP'
  echo '.nf'
  "$cli" --help | sed -n '/^Example Makefile rules/,$p' | sed -n 's/^  //p' |
    sed 's/\\/\\e/g; s/-/\\-/g; s/^[.'"'"']/\\\&&/'
  echo '.fi'
} >"$work/include.h2m"
"${HELP2MAN:-help2man}" --no-info --include="$work/include.h2m" --output="$out" "$work/fx2asm-cli"
