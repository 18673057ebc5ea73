#!/bin/sh
# make_dist.sh SOURCE_DIR BUILD_DIR
# Writes BUILD_DIR/RESUTIL.ZIP, laid out as a FreeDOS package, and
# BUILD_DIR/RESUTIL.IMG, a 1.44 MB FAT floppy with the programs and the
# manual at its root.  Both hold only the suite's own work: the programs,
# the manual and the sources.  (The web page, with DOSBox, is not part of
# the release: cmake/make_web.sh.)
#
# Every name in the package and on the floppies is an upper-case DOS 8.3
# name, so that DOS unpacks it as it is: the source tree, whose names are
# not, travels as one archive, SOURCE\RESUTIL\SOURCES.ZIP.
set -eu
src=$1 build=$2
name=RESUTIL
stage=$build/dist/stage
rm -rf "$build/dist"
mkdir -p "$stage/APPINFO" "$stage/BIN" "$stage/DOC/$name" "$stage/SOURCE/$name"

for p in NAGBELLS SANDGLAS HUSHBOX GLOW WALLDIAL STAYUP MARK RELEASE; do
  cp "$build/dos/$p.EXE" "$stage/BIN/"
done

# DOS text: code page 437, CR LF line ends.
dostext() { iconv -f UTF-8 -t CP437 "$1" | sed 's/$/\r/'; }
dostext "$src/docs/MANUAL.TXT.in" > "$stage/DOC/$name/MANUAL.TXT"
dostext "$src/docs/RESUTIL.LSM.in" > "$stage/APPINFO/$name.LSM"

# The source tree: every file the repository tracks, under its own path.
# Outside a git checkout (an unpacked SOURCES.ZIP, say), every file but
# the build folders (and npm packages installed in the tree by hand).
list=$build/dist/sources.lst
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$src" ls-files > "$list"
else
  (cd "$src" && find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./web/node_modules \) -prune -o -type f -print |
     sed 's|^\./||' | LC_ALL=C sort) > "$list"
fi
(cd "$src" && TZ=UTC zip -q -X -@ "$stage/SOURCE/$name/SOURCES.ZIP" < "$list")

rm -f "$build/$name.ZIP" "$build/$name.IMG"
(cd "$stage" && TZ=UTC zip -q -X -r "$build/$name.ZIP" APPINFO BIN DOC SOURCE)

dd if=/dev/zero of="$build/$name.IMG" bs=1024 count=1440 2>/dev/null
mformat -i "$build/$name.IMG" -f 1440 -v "$name" ::
mcopy -i "$build/$name.IMG" "$stage"/BIN/*.EXE "$stage/DOC/$name/MANUAL.TXT" ::/
rm -f "$build/RESDEMO.IMG"
echo "Wrote $build/$name.ZIP and $build/$name.IMG"
