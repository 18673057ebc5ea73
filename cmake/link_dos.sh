#!/bin/sh
# link_dos.sh SCRIPT STACK TICKWORK ELF EXE MAP OBJECTS...
# Links a DOS program with frame/dos.ld.S, writes the .EXE and pads it to
# whole 512-byte pages.
#
# The start-up part must fit into the stack area beside the stack that
# start-up needs when DOS lends no room.  A first link, with every start-up
# section in the stack area, gives their sizes and the overflow.  Where
# there is one, the zeros of the IdString slot take the sections that fill
# them best (tail-*.ld), and then the fewest bytes of the rest that make
# the part fit are kept resident (spill-*.ld); dos.ld.S includes both
# lists.  ELF.fit gets the bytes kept resident that way.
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
for list in spill-text spill-data spill-bss tail-text tail-data tail-bss; do
  : > "$dir/$list.ld"
done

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

# A knapsack over the listed sections' sizes: the subset whose sum is the
# largest up to LIMIT (MODE "most") or the smallest from LIMIT on ("least"),
# leaving out the sections whose names match SKIP.  Writes the subset to
# PREFIX-text.ld and PREFIX-data.ld (PREFIX-bss.ld for start-up variables
# with "least") and prints its sum; fails when no subset reaches LIMIT.
knapsack() {  # knapsack MODE LIMIT PREFIX SKIP
  : > "$dir/$3-text.ld"; : > "$dir/$3-data.ld"; : > "$dir/$3-bss.ld"
  awk -v mode="$1" -v limit="$2" -v prefix="$dir/$3" -v skip="$4" '
    skip != "" && $2 ~ skip { next }
    { ++n; out[n] = $1; name[n] = $2; size[n] = $3; file[n] = $4; total += $3 }
    END {
      if (mode == "least" && total < limit) exit 1
      top = mode == "most" ? limit : total
      reach[0] = 0
      for (i = 1; i <= n; i++)
        for (s = top - size[i]; s >= 0; s--)
          if ((s in reach) && !((s + size[i]) in reach)) { reach[s + size[i]] = i; from[s + size[i]] = s }
      if (mode == "most")
        for (s = limit; !(s in reach); s--) ;
      else
        for (s = limit; !(s in reach); s++) ;
      sum = s
      for (; s > 0; s = from[s]) {
        i = reach[s]
        kind = out[i] == ".ttext" ? "text" : out[i] == ".tdata" || mode == "most" ? "data" : "bss"
        printf "    *%s(%s)\n", file[i], name[i] > (prefix "-" kind ".ld")
      }
      print sum
    }' "$elf.startup"
}

# The zeros of the IdString slot first (a few bytes are left for
# alignment), but not for what runs once the slot is cleared again before
# going resident.
if [ "$overflow" -gt 0 ]; then
  knapsack most $(( $(symbol __id_tail_room) - 4 )) tail "HookVectorAndGoResident|cleartail" > /dev/null
  sizing
fi

# Alignment inside both parts moves a few bytes either way, and the file's
# padding to whole pages must not reach past the stack (dos.ld.S), so
# where its last page ends matters too: try up to a third of a page more
# than the overflow, and keep the choice that fits with the smallest
# resident part.
spilled=0
if [ "$overflow" -gt 0 ]; then
  best="" best_bytes=""
  for extra in $(seq 0 4 192); do
    knapsack least $((overflow + extra)) spill > /dev/null || break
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
  spilled=$(knapsack least "$best" spill)
fi
link
echo "$spilled" > "$elf.fit"
objcopy -O binary "$elf" "$exe"
# The header counts the file in whole pages; loaders that read whole pages
# then give the program exactly the block the header asks for.
truncate --size=%512 "$exe"
