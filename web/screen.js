// The emulated PC's screen: DOSBox's frames drawn on the page's canvas, and
// the text screen read back from them.  Reading goes cell by cell: a text
// cell is 8 (or 9) pixels by 16 in two colours, and the pattern of its
// foreground pixels is one glyph of the 8x16 character set (font.bin,
// taken from the emulator's own build).
"use strict";

window.ResScreen = (function () {
  // Code page 437's upper half and the glyphs of its control codes.
  const High = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
               "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
  const Low = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  function unicode(code) {
    if (code < 0x20)
      return Low[code];
    if (code === 0x7f)
      return "⌂";
    if (code >= 0x80)
      return High[code - 0x80];
    return String.fromCharCode(code);
  }

  const Columns = 80, Rows = 25, GlyphRows = 16;

  // Glyph patterns (16 bytes as a string key) to characters.  The rows a
  // cursor may cover (the last three) are also looked up without them.
  function glyphTable(font) {
    const whole = new Map(), top = new Map();
    for (let code = 255; code >= 0; code--) {
      const glyph = font.subarray(code * 16, code * 16 + 16);
      const ch = unicode(code);
      // Blank glyphs all read as a space; for the rest the lower code wins.
      whole.set(String.fromCharCode(...glyph), /^[\s\u00a0]$/.test(ch) || code === 0 ? " " : ch);
      top.set(String.fromCharCode(...glyph.subarray(0, 13)), ch);
    }
    whole.set(String.fromCharCode(...new Array(16).fill(0)), " ");
    return { whole, top };
  }

  function create(canvas, font) {
    const glyphs = glyphTable(font);
    const context = canvas.getContext("2d");
    let frame = null;        // { width, height, rgb } the newest frame
    let image = null;
    let drawPending = false;

    function draw() {
      drawPending = false;
      if (!frame)
        return;
      const { width, height, rgb } = frame;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = null;
      }
      if (!image)
        image = context.createImageData(width, height);
      const out = image.data;
      for (let i = 0, o = 0; i < width * height * 3; i += 3, o += 4) {
        out[o] = rgb[i];
        out[o + 1] = rgb[i + 1];
        out[o + 2] = rgb[i + 2];
        out[o + 3] = 255;
      }
      context.putImageData(image, 0, 0);
    }

    // A frame from the emulator: RGB (3 bytes a pixel) or RGBA.
    function show(width, height, rgb, rgba) {
      if (rgb)
        frame = { width, height, rgb };
      else if (rgba) {
        const packed = new Uint8Array(width * height * 3);
        for (let i = 0, o = 0; o < packed.length; i += 4, o += 3) {
          packed[o] = rgba[i];
          packed[o + 1] = rgba[i + 1];
          packed[o + 2] = rgba[i + 2];
        }
        frame = { width, height, rgb: packed };
      } else
        return;
      if (!drawPending) {
        drawPending = true;
        requestAnimationFrame(draw);
      }
    }

    // One cell's character: its pixels in (at most) two colours, the
    // foreground taken as the colour that gives a known glyph.
    function cell(rgb, width, x0, y0, cellHeight) {
      const colours = [];
      const pixel = new Array(8 * GlyphRows);
      for (let y = 0; y < GlyphRows; y++) {
        const line = (y0 + Math.floor(y * cellHeight / GlyphRows)) * width;
        for (let x = 0; x < 8; x++) {
          const i = (line + x0 + x) * 3;
          const colour = (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
          let index = colours.indexOf(colour);
          if (index < 0) {
            index = colours.length;
            colours.push(colour);
          }
          pixel[y * 8 + x] = index;
        }
      }
      if (colours.length === 1)
        return " ";
      // Both ways round: the whole glyph first, then without the rows the
      // cursor covers, the foreground then the colour with fewer pixels.
      const patterns = [];
      for (let foreground = 0; foreground < Math.min(colours.length, 2); foreground++) {
        const bytes = [];
        let count = 0;
        for (let y = 0; y < GlyphRows; y++) {
          let byte = 0;
          for (let x = 0; x < 8; x++)
            if (pixel[y * 8 + x] === foreground) {
              byte |= 0x80 >> x;
              count++;
            }
          bytes.push(byte);
        }
        patterns.push({ bytes, count });
      }
      for (const { bytes } of patterns) {
        const found = glyphs.whole.get(String.fromCharCode(...bytes));
        if (found)
          return found;
      }
      patterns.sort((a, b) => a.count - b.count);
      for (const { bytes } of patterns) {
        const found = glyphs.top.get(String.fromCharCode(...bytes.slice(0, 13)));
        if (found)
          return found;
      }
      return "?";
    }

    // The text screen: 25 strings of 80 characters (empty before the
    // first frame).
    function text() {
      if (!frame)
        return [];
      const { width, height, rgb } = frame;
      const cellWidth = Math.floor(width / Columns), cellHeight = Math.floor(height / Rows);
      if (cellWidth < 8 || cellHeight < 8)
        return [];
      const rows = [];
      for (let r = 0; r < Rows; r++) {
        let row = "";
        for (let c = 0; c < Columns; c++)
          row += cell(rgb, width, c * cellWidth, r * cellHeight, cellHeight);
        rows.push(row);
      }
      return rows;
    }

    function clear() {
      frame = null;
      context.clearRect(0, 0, canvas.width, canvas.height);
    }

    return { show, text, clear };
  }

  return { create };
})();
