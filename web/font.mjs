// node web/font.mjs WASM FONT
// Writes FONT, the 8x16 character set (256 characters, 16 bytes each, top
// row first, bit 7 the leftmost pixel) that DOSBox draws its text screen
// with, as it lies in the memory image of its WebAssembly build.  The page
// reads its text screen back from the picture by matching each cell
// against these glyphs.
//
// The memory image is made of the module's active data segments; the set
// is found by its "A" and "B", which are the same in every copy of the
// PC's 8x16 set, and starts 65 characters before "A".
import fs from "node:fs";

const [wasmPath, fontPath] = process.argv.slice(2);
const wasm = fs.readFileSync(wasmPath);

function unsignedLeb(at) {
  let value = 0, shift = 0, byte;
  do {
    byte = wasm[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return [value, at];
}
function signedLeb(at) {
  let value = 0, shift = 0, byte;
  do {
    byte = wasm[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  if (byte & 0x40)
    value -= 2 ** shift;
  return [value, at];
}

const DataSection = 11;
const segments = [];
let at = 8;
while (at < wasm.length) {
  const id = wasm[at];
  const [size, body] = unsignedLeb(at + 1);
  if (id === DataSection) {
    let [count, p] = unsignedLeb(body);
    for (; count > 0; count--) {
      let flags, offset = null, length;
      [flags, p] = unsignedLeb(p);
      if (flags === 0 || flags === 2) {
        if (flags === 2)
          [, p] = unsignedLeb(p);
        if (wasm[p] !== 0x41)
          throw new Error("data segment offset is not an i32.const");
        [offset, p] = signedLeb(p + 1);
        if (wasm[p++] !== 0x0b)
          throw new Error("data segment offset expression too long");
      }
      [length, p] = unsignedLeb(p);
      if (offset !== null)
        segments.push({ offset, bytes: wasm.subarray(p, p + length) });
      p += length;
    }
  }
  at = body + size;
}

const top = Math.max(...segments.map((s) => s.offset + s.bytes.length));
const memory = Buffer.alloc(top);
for (const s of segments)
  s.bytes.copy(memory, s.offset);

const AB = Buffer.from("000010386cc6c6fec6c6c6c600000000" + "0000fc6666667c66666666fc00000000", "hex");
const a = memory.indexOf(AB);
if (a < 65 * 16 || memory.indexOf(AB, a + 1) !== -1)
  throw new Error("no single 8x16 character set in " + wasmPath);
fs.writeFileSync(fontPath, memory.subarray(a - 65 * 16, a - 65 * 16 + 4096));
