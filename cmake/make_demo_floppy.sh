#!/bin/sh
# make_demo_floppy.sh SOURCE_DIR BUILD_DIR IMAGE
# Writes IMAGE, a 1.44 MB floppy to try the programs on under a DOS of
# the user's own: the eight programs of BUILD_DIR/dos, the manual and an
# AUTOEXEC.BAT that installs nothing but shows the lines to type.  It
# carries no DOS.
set -eu
src=$1 build=$2 image=$3
files=$(mktemp -d "${TMPDIR:-/tmp}/resdemo-XXXXXX")
trap 'rm -rf "$files"' EXIT

# Lines as DOS text: CR LF ends.
dos() { for line in "$@"; do printf '%s\r\n' "$line"; done; }

dos "@ECHO OFF" \
    "PROMPT \$P\$G" \
    "CLS" \
    "ECHO." \
    "ECHO Resident utilities: none is installed yet.  Type one of these lines:" \
    "ECHO   SANDGLAS 1     counts one minute down (top row, columns 57-64)" \
    "ECHO   NAGBELLS 1 /d  beeps every minute, shows the time since the last beep" \
    "ECHO   GLOW c n s     shows Caps, Num and Scroll Lock (top row, right end)" \
    "ECHO   WALLDIAL       shows the time of day (top row, right end)" \
    "ECHO   HUSHBOX        keeps the PC speaker silent" \
    "ECHO   STAYUP         swallows Ctrl-Alt-Del" \
    "ECHO   MARK           before others, and RELEASE after them, removes them" \
    "ECHO The manual: TYPE MANUAL.TXT" \
    > "$files/AUTOEXEC.BAT"

iconv -f UTF-8 -t CP437 "$src/docs/MANUAL.TXT.in" | sed 's/$/\r/' > "$files/MANUAL.TXT"
for p in NAGBELLS SANDGLAS HUSHBOX GLOW WALLDIAL STAYUP MARK RELEASE; do
  cp "$build/dos/$p.EXE" "$files/"
done

rm -f "$image"
mformat -i "$image" -C -f 1440 -v RESDEMO ::
mcopy -i "$image" "$files"/* ::/
