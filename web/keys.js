// The page's key queue: every key that goes to DOS, the visitor's own, the
// buttons' and window.resutil.type()'s, passes through it in order, one
// event at a time with a short gap, so that none is lost or doubled.
//
// Keys are DOSBox's key numbers (the emulator's own numbering, that of
// GLFW).  DOSBox makes the PC's scan codes from them, two-byte keys
// included, and hands them to the guest's keyboard controller one byte
// per read, so STAYUP's INT 09h handler and the BIOS's see the same byte.
"use strict";

window.ResKeys = (function () {
  const Key = {
    space: 32, quote: 39, comma: 44, minus: 45, period: 46, slash: 47,
    semicolon: 59, equals: 61, bracketLeft: 91, backslash: 92, bracketRight: 93, grave: 96,
    esc: 256, enter: 257, tab: 258, backspace: 259, insert: 260, del: 261,
    right: 262, left: 263, down: 264, up: 265, pageUp: 266, pageDown: 267, home: 268, end: 269,
    caps: 280, scroll: 281, num: 282, printScreen: 283, pause: 284,
    f1: 290, numpad0: 320, numpadDecimal: 330, numpadDivide: 331, numpadMultiply: 332,
    numpadSubtract: 333, numpadAdd: 334, numpadEnter: 335,
    shift: 340, ctrl: 341, alt: 342, meta: 343, shiftRight: 344, ctrlRight: 345, altRight: 346,
    metaRight: 347, menu: 348, extra: 161,
  };

  // KeyboardEvent.code (the key's place, whatever the layout) to DOSBox's
  // number.
  const ByCode = new Map(Object.entries({
    Space: Key.space, Quote: Key.quote, Comma: Key.comma, Minus: Key.minus, Period: Key.period,
    Slash: Key.slash, Semicolon: Key.semicolon, Equal: Key.equals, BracketLeft: Key.bracketLeft,
    Backslash: Key.backslash, BracketRight: Key.bracketRight, Backquote: Key.grave,
    IntlBackslash: Key.extra, Escape: Key.esc, Enter: Key.enter, Tab: Key.tab,
    Backspace: Key.backspace, Insert: Key.insert, Delete: Key.del, ArrowRight: Key.right,
    ArrowLeft: Key.left, ArrowDown: Key.down, ArrowUp: Key.up, PageUp: Key.pageUp,
    PageDown: Key.pageDown, Home: Key.home, End: Key.end, CapsLock: Key.caps,
    ScrollLock: Key.scroll, NumLock: Key.num, PrintScreen: Key.printScreen, Pause: Key.pause,
    NumpadDecimal: Key.numpadDecimal, NumpadDivide: Key.numpadDivide,
    NumpadMultiply: Key.numpadMultiply, NumpadSubtract: Key.numpadSubtract,
    NumpadAdd: Key.numpadAdd, NumpadEnter: Key.numpadEnter, ShiftLeft: Key.shift,
    ControlLeft: Key.ctrl, AltLeft: Key.alt, MetaLeft: Key.meta, ShiftRight: Key.shiftRight,
    ControlRight: Key.ctrlRight, AltRight: Key.altRight, MetaRight: Key.metaRight,
    ContextMenu: Key.menu,
  }));
  for (let i = 0; i < 26; i++)
    ByCode.set("Key" + String.fromCharCode(65 + i), 65 + i);
  for (let i = 0; i < 10; i++) {
    ByCode.set("Digit" + i, 48 + i);
    ByCode.set("Numpad" + i, Key.numpad0 + i);
  }
  for (let i = 0; i < 12; i++)
    ByCode.set("F" + (i + 1), Key.f1 + i);

  // Characters of the US layout: the key and whether Shift is held.
  const CharKeys = new Map();
  const rows = [
    ["`1234567890-=", "~!@#$%^&*()_+", [Key.grave, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, Key.minus, Key.equals]],
    ["[]\\;',./", "{}|:\"<>?", [Key.bracketLeft, Key.bracketRight, Key.backslash, Key.semicolon,
                               Key.quote, Key.comma, Key.period, Key.slash]],
  ];
  for (const [plain, shifted, keys] of rows) {
    for (let i = 0; i < plain.length; i++) {
      CharKeys.set(plain[i], { key: keys[i], shift: false });
      CharKeys.set(shifted[i], { key: keys[i], shift: true });
    }
  }
  for (let i = 0; i < 26; i++) {
    CharKeys.set(String.fromCharCode(97 + i), { key: 65 + i, shift: false });
    CharKeys.set(String.fromCharCode(65 + i), { key: 65 + i, shift: true });
  }
  CharKeys.set(" ", { key: Key.space, shift: false });
  CharKeys.set("\n", { key: Key.enter, shift: false });
  CharKeys.set("\t", { key: Key.tab, shift: false });

  // Events for a whole key press, and for keys held together.
  const press = (key) => [[key, true], [key, false]];
  const chord = (keys) => keys.map((k) => [k, true]).concat(keys.slice().reverse().map((k) => [k, false]));
  function textEvents(text) {
    const events = [];
    for (const ch of text) {
      const c = CharKeys.get(ch);
      if (c)
        events.push(...(c.shift ? chord([Key.shift, c.key]) : press(c.key)));
    }
    return events;
  }

  // The queue.  `sink(key, pressed)` hands one event to the emulator;
  // until `open()` the events wait (DOS is not at its prompt yet).
  function queue(gapMs, onChange) {
    const waiting = [];
    let sink = null;
    let timer = null;
    function pump() {
      timer = null;
      if (!sink || waiting.length === 0) {
        onChange(waiting.length);
        return;
      }
      const [key, pressed] = waiting.shift();
      sink(key, pressed);
      timer = setTimeout(pump, gapMs);
      onChange(waiting.length);
    }
    return {
      push(events) {
        waiting.push(...events);
        if (timer === null)
          pump();
        else
          onChange(waiting.length);
      },
      open(to) {
        sink = to;
        if (timer === null)
          pump();
      },
      close() {
        sink = null;
      },
      clear() {
        waiting.length = 0;
        onChange(0);
      },
      waiting: () => waiting.length,
      busy: () => waiting.length > 0 || timer !== null,
    };
  }

  return { Key, ByCode, press, chord, textEvents, queue };
})();
