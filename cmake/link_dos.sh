#!/bin/sh
# link_dos.sh SCRIPT STACK TICKWORK ELF EXE MAP OBJECTS...
# Links a DOS program in each of the layouts of frame/dos.ld.S, keeps the
# one that fits with the smallest resident part, writes the .EXE and pads
# it to whole 512-byte pages.
set -e
script=$1 stack=$2 tick=$3 elf=$4 exe=$5 map=$6
shift 6
defines=""
[ "$tick" = "-" ] || defines="-DTICK_WORK=$tick"

link() {  # link FIT OBJECTS...
  gcc -E -P -x c -DSTARTUP_FIT=$1 $defines "$script" -o "$elf.ld"
  shift
  ld -m elf_i386 -T "$elf.ld" --no-check-sections --gc-sections -Map="$map" \
     --defsym=STACK_SIZE="$stack" -o "$elf" "$@" 2>"$elf.log"
}

best="" best_bytes=""
# Every choice of parts to keep resident (bits 0 to 4), then everything.
for fit in $(seq 0 31) 32; do
  if link $fit "$@"; then
    bytes=$(printf '%d' "0x$(nm "$elf" | awk '$3 == "__resident_bytes" { print $1 }')")
    if [ -z "$best_bytes" ] || [ "$bytes" -lt "$best_bytes" ]; then
      best="$fit" best_bytes=$bytes
    fi
  elif ! grep -q "start-up part too large\|file padding must not reach" "$elf.log"; then
    cat "$elf.log" >&2
    exit 1
  fi
done
[ -n "$best" ] || { cat "$elf.log" >&2; exit 1; }
link $best "$@"
echo "$best" > "$elf.fit"
objcopy -O binary "$elf" "$exe"
# The header counts the file in whole pages; loaders that read whole pages
# then give the program exactly the block the header asks for.
truncate --size=%512 "$exe"
