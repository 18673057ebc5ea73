#!/bin/sh
# make_demo_floppy.sh SOURCE_DIR BUILD_DIR IMAGE
# Writes IMAGE, a bootable 1.44 MB FreeDOS floppy to try the programs on:
# the kernel, boot sector and shell of tests/freedos/kit, the eight
# programs of BUILD_DIR/dos, the manual, the FreeDOS licence and
# a note on where the kernel's and shell's sources are.  AUTOEXEC.BAT
# installs nothing: it leaves the user at the prompt with the lines to
# type.  The web page boots the same floppy.
set -eu
src=$1 build=$2 image=$3
kit=$src/tests/freedos/kit
files=$(mktemp -d "${TMPDIR:-/tmp}/resdemo-XXXXXX")
trap 'rm -rf "$files"' EXIT

# Lines as DOS text: CR LF ends.
dos() { for line in "$@"; do printf '%s\r\n' "$line"; done; }

dos "FILES=20" "BUFFERS=20" "SHELL=A:\\COMMAND.COM /E:512 /P" > "$files/CONFIG.SYS"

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
    "ECHO The manual: TYPE MANUAL.TXT.  FreeDOS and its licence: TYPE FREEDOS.TXT" \
    > "$files/AUTOEXEC.BAT"

dos "This floppy boots FreeDOS, whose programs on it are unchanged binaries" \
    "of the FreeDOS project:" \
    "" \
    "  KERNEL.SYS    the FreeDOS kernel, build 2040 (and the boot sector)" \
    "  COMMAND.COM   FreeCOM 0.82 pl 3, the FreeDOS shell" \
    "" \
    "They are free software under the GNU General Public License, version 2;" \
    "its text is in COPYING.  Their sources:" \
    "" \
    "  kernel and boot sector   https://github.com/FDOS/kernel" \
    "  shell                    https://github.com/FDOS/freecom" \
    "" \
    "The resident utilities (the other .EXE files and MANUAL.TXT) are under" \
    "the MIT licence; see MANUAL.TXT." \
    > "$files/FREEDOS.TXT"

cp "$kit/KERNEL.SYS" "$kit/COMMAND.COM" "$files/"
sed 's/\r*$/\r/' "$kit/COPYING" > "$files/COPYING"
iconv -f UTF-8 -t CP437 "$src/docs/MANUAL.TXT.in" | sed 's/$/\r/' > "$files/MANUAL.TXT"
for p in NAGBELLS SANDGLAS HUSHBOX GLOW WALLDIAL STAYUP MARK RELEASE; do
  cp "$build/dos/$p.EXE" "$files/"
done

rm -f "$image"
mformat -i "$image" -C -f 1440 -B "$kit/BOOTSECT.BIN" -v RESDEMO ::
# The kernel first, as some boot sectors look for it there.
mcopy -i "$image" "$files/KERNEL.SYS" "$files/COMMAND.COM" "$files/CONFIG.SYS" "$files/AUTOEXEC.BAT" ::/
for f in "$files"/*; do
  case "${f##*/}" in
    KERNEL.SYS|COMMAND.COM|CONFIG.SYS|AUTOEXEC.BAT) ;;
    *) mcopy -i "$image" "$f" ::/ ;;
  esac
done
