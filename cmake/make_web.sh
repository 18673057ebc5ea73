#!/bin/sh
# make_web.sh SOURCE_DIR BUILD_DIR
# Writes BUILD_DIR/web/, the page that boots the demo floppy in v86, with
# everything it loads, so that any static web server can serve the folder:
# the page, v86 (libv86.js, v86.wasm) from the npm packages that
# web/package-lock.json pins, the SeaBIOS and VGA BIOS images of Debian's
# seabios package and the demo floppy, RESDEMO.IMG, as the release makes it.
# The npm packages go into BUILD_DIR/npm/node_modules, playwright-core
# with them for the browser tests and tools/try-it.
set -eu
src=$1 build=$2
seabios=${SEABIOS_DIR:-/usr/share/seabios}
npm_dir=$build/npm
web=$build/web

mkdir -p "$npm_dir"
if ! cmp -s "$src/web/package-lock.json" "$npm_dir/package-lock.json" ||
   ! cmp -s "$src/web/package.json" "$npm_dir/package.json" ||
   [ ! -d "$npm_dir/node_modules/v86" ]; then
  cp "$src/web/package.json" "$src/web/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi

rm -rf "$web"
mkdir -p "$web"
cp "$src/web/index.html" "$src/web/page.js" "$src/web/page.css" "$web/"
cp "$npm_dir/node_modules/v86/build/libv86.js" "$npm_dir/node_modules/v86/build/v86.wasm" "$web/"
cp "$npm_dir/node_modules/v86/LICENSE" "$web/v86-LICENSE.txt"
cp "$seabios/bios.bin" "$seabios/vgabios-stdvga.bin" "$web/"
sh "$src/cmake/make_demo_floppy.sh" "$src" "$build" "$web/RESDEMO.IMG"
echo "Wrote $web"
