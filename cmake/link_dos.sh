#!/bin/sh
# link_dos.sh SCRIPT STACK TICKWORK ELF EXE MAP OBJECTS...
# Links a DOS program with the first layout that fits (see frame/dos.ld.S),
# writes the .EXE and pads it to whole 512-byte pages.
set -e
script=$1 stack=$2 tick=$3 elf=$4 exe=$5 map=$6
shift 6
defines=""
[ "$tick" = "-" ] || defines="-DTICK_WORK=$tick"
for fit in 0 1 2 3 4 5 6; do
  gcc -E -P -x c -DSTARTUP_FIT=$fit $defines "$script" -o "$elf.ld"
  if ld -m elf_i386 -T "$elf.ld" --no-check-sections --gc-sections -Map="$map" \
        --defsym=STACK_SIZE="$stack" -o "$elf" "$@" 2>"$elf.log"; then
    echo "$fit" > "$elf.fit"
    objcopy -O binary "$elf" "$exe"
    # The header counts the file in whole pages; loaders that read whole
    # pages then give the program exactly the block the header asks for.
    truncate --size=%512 "$exe"
    exit 0
  fi
  grep -q "start-up part too large" "$elf.log" || { cat "$elf.log" >&2; exit 1; }
done
cat "$elf.log" >&2
exit 1
