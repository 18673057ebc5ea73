#!/bin/sh
# make_web.sh SOURCE_DIR BUILD_DIR
# Writes BUILD_DIR/web/, the page that runs the programs in DOSBox compiled
# to WebAssembly (the npm package emulators, which web/package-lock.json
# pins), with everything it loads, so that any static web server can serve
# the folder: the page, the emulator's loader, its DOSBox build (only the
# plain DOSBox one of the package's builds) and licence, font.bin (DOSBox's
# own 8x16 characters, for reading the screen back), MANUAL.TXT as UTF-8
# text and demo.jsdos, the bundle DOSBox starts from: its settings
# (web/dosbox.conf) and drive C:, the eight programs, MORE.COM and the
# manual.  The npm packages go into BUILD_DIR/npm/node_modules,
# playwright-core with them for the browser tests and tools/try-it.
set -eu
src=$1 build=$2
npm_dir=$build/npm
web=$build/web

mkdir -p "$npm_dir"
if ! cmp -s "$src/web/package-lock.json" "$npm_dir/package-lock.json" ||
   ! cmp -s "$src/web/package.json" "$npm_dir/package.json" ||
   [ ! -d "$npm_dir/node_modules/emulators" ]; then
  cp "$src/web/package.json" "$src/web/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
emulators=$npm_dir/node_modules/emulators

rm -rf "$web"
mkdir -p "$web"
for f in index.html page.js page.css keys.js screen.js sound.js; do
  cp "$src/web/$f" "$web/"
done
cp "$emulators/dist/emulators.js" "$emulators/dist/wdosbox.js" "$emulators/dist/wdosbox.wasm" "$web/"
cp "$emulators/LICENSE" "$web/emulators-LICENSE.txt"
node "$src/web/font.mjs" "$web/wdosbox.wasm" "$web/font.bin"
# UTF-8 with its byte order mark, which browsers go by whatever type the
# server gives a .TXT file: code page 437's lines and boxes show right.
{ printf '\357\273\277'; cat "$src/docs/MANUAL.TXT.in"; } > "$web/MANUAL.TXT"

bundle=$(mktemp -d "${TMPDIR:-/tmp}/resweb-XXXXXX")
trap 'rm -rf "$bundle"' EXIT
mkdir -p "$bundle/.jsdos"
cp "$src/web/dosbox.conf" "$bundle/.jsdos/dosbox.conf"
printf '{ "version": "8.4.2" }\n' > "$bundle/.jsdos/jsdos.json"
iconv -f UTF-8 -t CP437 "$src/docs/MANUAL.TXT.in" | sed 's/$/\r/' > "$bundle/MANUAL.TXT"
for p in NAGBELLS SANDGLAS HUSHBOX GLOW WALLDIAL STAYUP MARK RELEASE; do
  cp "$build/dos/$p.EXE" "$bundle/"
done
cp "$build/dos/MORE.COM" "$bundle/"
(cd "$bundle" && TZ=UTC zip -q -X -r "$web/demo.jsdos" .jsdos *.EXE MORE.COM MANUAL.TXT)
echo "Wrote $web"
