#!/bin/sh
# make_dist.sh SOURCE_DIR BUILD_DIR
# Writes BUILD_DIR/RESUTIL.ZIP, laid out as a FreeDOS package, and
# BUILD_DIR/RESUTIL.IMG, a 1.44 MB FAT floppy with the programs and the
# manual at its root.
set -eu
src=$1 build=$2
name=RESUTIL
stage=$build/dist/stage
rm -rf "$build/dist"
mkdir -p "$stage/APPINFO" "$stage/BIN" "$stage/DOC/$name"

for p in NAGBELLS SANDGLAS HUSHBOX GLOW WALLDIAL STAYUP MARK RELEASE; do
  cp "$build/dos/$p.EXE" "$stage/BIN/"
done

# DOS text: code page 437, CR LF line ends.
dostext() { iconv -f UTF-8 -t CP437 "$1" | sed 's/$/\r/'; }
dostext "$src/docs/MANUAL.TXT.in" > "$stage/DOC/$name/MANUAL.TXT"
dostext "$src/docs/RESUTIL.LSM.in" > "$stage/APPINFO/$name.LSM"

# The source tree as the repository holds it, under SOURCE\RESUTIL\ as
# FreeDOS packages carry their sources.
mkdir -p "$stage/SOURCE/$name"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z | xargs -0 cp --parents -t "$stage/SOURCE/$name")
else
  (cd "$src" && find . -path ./build -prune -o -path ./.git -prune -o -type f -print0 |
     xargs -0 cp --parents -t "$stage/SOURCE/$name")
fi

rm -f "$build/$name.ZIP" "$build/$name.IMG"
(cd "$stage" && TZ=UTC zip -q -X -r "$build/$name.ZIP" APPINFO BIN DOC SOURCE)

dd if=/dev/zero of="$build/$name.IMG" bs=1024 count=1440 2>/dev/null
mformat -i "$build/$name.IMG" -f 1440 -v "$name" ::
mcopy -i "$build/$name.IMG" "$stage"/BIN/*.EXE "$stage/DOC/$name/MANUAL.TXT" ::/
echo "Wrote $build/$name.ZIP and $build/$name.IMG"
