#!/bin/sh
# link_dos.sh SCRIPT STACK TICKWORK ELF EXE MAP OBJECTS...
# Links a DOS program with frame/dos.ld.S, writes the .EXE and pads it to
# whole 512-byte pages.
#
# The start-up part must fit into the stack area beside the stack that
# start-up needs when DOS lends no room.  Where it does not, the fewest
# bytes of its sections that make it fit are kept in the resident part
# instead: a first link, with every start-up section in the stack area,
# gives their sizes and the overflow; the sections chosen are listed in
# the spill-*.ld files that the script includes.  ELF.fit gets the bytes
# kept resident that way.
set -e
script=$1 stack=$2 tick=$3 elf=$4 exe=$5 map=$6
shift 6
dir=$(dirname "$elf")
defines=""
[ "$tick" = "-" ] || defines="-DTICK_WORK=$tick"
gcc -E -P -x c $defines "$script" -o "$elf.ld"

link() {  # link [LD OPTIONS...]
  ld -m elf_i386 "$@" -L "$dir" -T "$elf.ld" --no-check-sections --gc-sections -Map="$map" \
     --defsym=STACK_SIZE="$stack" -o "$elf" $objects 2>"$elf.log" || {
    cat "$elf.log" >&2
    return 1
  }
}
symbol() { printf '%d' "0x$(nm "$elf" | awk -v n="$1" '$3 == n { print $1 }')"; }

objects="$*"
clear_spill() { : > "$dir/spill-text.ld"; : > "$dir/spill-data.ld"; : > "$dir/spill-bss.ld"; }
clear_spill
: > "$dir/tail-text.ld"
: > "$dir/tail-data.ld"

# The start-up part's input sections, as the map lists them: the part, the
# name, the size and the file (the name alone on a line when it is long).
list_startup() {
  awk '
    /^\.ttext|^\.tdata|^\.tbss/ { out = $1; next }
    /^[^ ]/ { out = "" }
    out == "" { next }
    /^ [.A-Za-z_]/ {
      name = $1
      if (NF >= 4) { size = $3; file = $4 } else { getline; size = $2; file = $3 }
      n = split(file, p, "/")
      h = tolower(substr(size, 3)); v = 0
      for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
      if (v > 0) print out, name, v, p[n]
    }' "$map" > "$elf.startup"
}
sizing() {
  link --defsym=SIZING=1
  overflow=$(( $(symbol __transient_end) + $(symbol MAIN_STACK_BYTES) - $(symbol __stack_top) ))
  list_startup
}
sizing

# Where the start-up part does not fit the stack area, the zeros of the
# IdString slot take what fills them best first (a knapsack for the
# largest sum that fits; a few bytes are left for alignment).  Not what
# runs once the slot is cleared again before going resident.
if [ "$overflow" -gt 0 ]; then
  awk -v room="$(( $(symbol __id_tail_room) - 4 ))" -v dir="$dir" '
    $2 ~ /HookVectorAndGoResident|cleartail/ { next }
    { ++n; out[n] = $1; name[n] = $2; size[n] = $3; file[n] = $4 }
    END {
      reach[0] = 0
      for (i = 1; i <= n; i++)
        for (s = room - size[i]; s >= 0; s--)
          if ((s in reach) && !((s + size[i]) in reach)) { reach[s + size[i]] = i; from[s + size[i]] = s }
      for (s = room; !(s in reach); s--) ;
      for (; s > 0; s = from[s]) {
        i = reach[s]
        kind = out[i] == ".ttext" ? "text" : "data"
        printf "    *%s(%s)\n", file[i], name[i] > (dir "/tail-" kind ".ld")
      }
    }' "$elf.startup"
  sizing
fi

# The subset of sections whose sizes reach $1 with the smallest sum (a
# knapsack over the sizes), written to the spill-*.ld files; prints the sum.
choose() {
  clear_spill
  awk -v want="$1" -v dir="$dir" '
    { out[NR] = $1; name[NR] = $2; size[NR] = $3; file[NR] = $4; total += $3 }
    END {
      if (total < want) exit 1
      reach[0] = 0
      for (i = 1; i <= NR; i++)
        for (s = total - size[i]; s >= 0; s--)
          if ((s in reach) && !((s + size[i]) in reach)) { reach[s + size[i]] = i; from[s + size[i]] = s }
      for (s = want; !(s in reach); s++) ;
      for (; s > 0; s = from[s]) {
        i = reach[s]
        kind = out[i] == ".ttext" ? "text" : out[i] == ".tdata" ? "data" : "bss"
        printf "    *%s(%s)\n", file[i], name[i] > (dir "/spill-" kind ".ld")
        sum += size[i]
      }
      print sum
    }' "$elf.startup"
}

# Alignment inside both parts moves a few bytes either way, and the file's
# padding to whole pages must not reach past the stack (dos.ld.S), so
# where its last page ends matters too: try up to a third of a page more
# than the overflow, and keep the choice that fits with the smallest
# resident part.
spilled=0
if [ "$overflow" -gt 0 ]; then
  best="" best_bytes=""
  for extra in $(seq 0 4 192); do
    sum=$(choose $((overflow + extra))) || break
    if link 2>/dev/null; then
      bytes=$(symbol __resident_bytes)
      if [ -z "$best_bytes" ] || [ "$bytes" -lt "$best_bytes" ]; then
        best=$((overflow + extra)) best_bytes=$bytes
      fi
    elif ! grep -q "start-up part too large\|file padding must not reach" "$elf.log"; then
      cat "$elf.log" >&2
      exit 1
    fi
  done
  [ -n "$best" ] || { echo "$elf: the start-up part cannot fit" >&2; exit 1; }
  spilled=$(choose "$best")
fi
link
echo "$spilled" > "$elf.fit"
objcopy -O binary "$elf" "$exe"
# The header counts the file in whole pages; loaders that read whole pages
# then give the program exactly the block the header asks for.
truncate --size=%512 "$exe"
