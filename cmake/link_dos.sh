#!/bin/sh
# link_dos.sh SCRIPT STACK TICKWORK ONEPART ELF EXE MAP OBJECTS...
# Links a DOS program with frame/dos.ld.S, writes the .EXE and pads it to
# whole 512-byte pages.
set -e
script=$1 stack=$2 tick=$3 onepart=$4 elf=$5 exe=$6 map=$7
shift 7
defines=""
[ "$tick" = "-" ] || defines="-DTICK_WORK=$tick"
[ "$onepart" = "0" ] || defines="$defines -DONE_PART"
gcc -E -P -x c $defines "$script" -o "$elf.ld"
ld -m elf_i386 -T "$elf.ld" --no-check-sections --gc-sections -Map="$map" \
   --defsym=STACK_SIZE="$stack" -o "$elf" "$@"
objcopy -O binary "$elf" "$exe"
# The header counts the file in whole pages; loaders that read whole pages
# then give the program exactly the block the header asks for.
truncate --size=%512 "$exe"
