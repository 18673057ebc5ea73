// Boots the demo floppy in v86 and connects the page's buttons to the
// emulated keyboard.
//
// Keys go to the emulated PS/2 controller as scan codes (set 1, as the
// controller passes them on to the PC), so each one raises IRQ 1 and
// reaches the guest's INT 09h handlers: STAYUP's, then the BIOS's, exactly
// as on a PC.  They go one byte at a time, the next only once the guest
// has read the last one and a little time has passed: a resident INT 09h
// handler reads port 60h before it passes the key on to the BIOS, which
// reads it again, and v86's controller hands out the next waiting byte on
// every read, so two bytes waiting at once would give the two handlers
// different keys.
"use strict";

(function () {
  const Codes = {
    shift: 0x2a, ctrl: 0x1d, alt: 0x38, del: 0x53, enter: 0x1c, space: 0x39,
    caps: 0x3a, num: 0x45, scroll: 0x46,
  };
  // Set 1 make codes of the US layout's keys; "shifted" the characters
  // typed with Shift on the same key.
  const KeyRows = [
    ["1234567890-=", "!@#$%^&*()_+", 0x02],
    ["qwertyuiop[]", "QWERTYUIOP{}", 0x10],
    ["asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1e],
    ["\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2b],
  ];
  const CharKeys = new Map();
  for (const [plain, shifted, first] of KeyRows) {
    for (let i = 0; i < plain.length; i++) {
      CharKeys.set(plain[i], { code: first + i, shift: false });
      CharKeys.set(shifted[i], { code: first + i, shift: true });
    }
  }
  CharKeys.set(" ", { code: Codes.space, shift: false });
  CharKeys.set("\n", { code: Codes.enter, shift: false });

  const Break = 0x80;
  const GapMs = 15;
  const Prompt = /^[A-Z]:\\[^>]*>/;

  const screenText = document.getElementById("screen_text");
  const status = document.getElementById("status");
  // Times count from the page's opening (performance.now()'s origin) or
  // from the last restart.
  const page = { opened: 0, promptAfterMs: null, emulator: null };
  window.resutil = page;

  // The text screen as the page shows it, one string of 80 characters a row.
  page.screen = function () {
    return Array.from(screenText.children, (row) => row.textContent.replace(/\u00a0/g, " "));
  };

  const emulator = new V86({
    wasm_path: "v86.wasm",
    memory_size: 16 * 1024 * 1024,
    vga_memory_size: 2 * 1024 * 1024,
    screen_container: document.getElementById("screen_container"),
    bios: { url: "bios.bin" },
    vga_bios: { url: "vgabios-stdvga.bin" },
    fda: { url: "RESDEMO.IMG" },
    disable_mouse: true,
    autostart: true,
  });
  page.emulator = emulator;

  // The byte queue of the keyboard.
  const pending = [];
  let sending = false;
  function controller() {
    const devices = emulator.v86 && emulator.v86.cpu && emulator.v86.cpu.devices;
    return devices && devices.ps2;
  }
  function drained() {
    const ps2 = controller();
    return !ps2 || !ps2.kbd_buffer || ps2.kbd_buffer.length === 0;
  }
  function pump() {
    if (pending.length === 0) {
      sending = false;
      return;
    }
    if (!drained()) {
      setTimeout(pump, 2);
      return;
    }
    emulator.keyboard_send_scancodes([pending.shift()]);
    setTimeout(pump, GapMs);
  }
  function send(bytes) {
    pending.push(...bytes);
    if (!sending) {
      sending = true;
      pump();
    }
  }
  page.send = send;
  // True while keys wait to go to the guest.
  page.typing = () => sending;

  function press(code) { return [code, code | Break]; }
  function chord(codes) {
    return codes.concat(codes.slice().reverse().map((c) => c | Break));
  }
  function typeBytes(text) {
    const bytes = [];
    for (const ch of text) {
      const key = CharKeys.get(ch);
      if (!key)
        continue;
      bytes.push(...(key.shift ? chord([Codes.shift, key.code]) : press(key.code)));
    }
    return bytes;
  }
  page.type = function (text) { send(typeBytes(text)); };

  const KeyButtons = {
    "ctrl-alt-del": chord([Codes.ctrl, Codes.alt, Codes.del]),
    caps: press(Codes.caps),
    num: press(Codes.num),
    scroll: press(Codes.scroll),
  };

  function backToScreen(button) {
    button.blur();
    document.getElementById("screen_container").focus();
  }
  for (const button of document.querySelectorAll("button[data-command]")) {
    button.addEventListener("click", () => {
      page.type(button.dataset.command + "\n");
      backToScreen(button);
    });
  }
  for (const button of document.querySelectorAll("button[data-keys]")) {
    button.addEventListener("click", () => {
      send(KeyButtons[button.dataset.keys]);
      backToScreen(button);
    });
  }
  document.getElementById("restart").addEventListener("click", (event) => {
    pending.length = 0;
    page.opened = performance.now();
    page.promptAfterMs = null;
    status.textContent = "Restarting\u2026";
    emulator.restart();
    backToScreen(event.currentTarget);
  });

  emulator.add_listener("emulator-started", () => {
    if (page.promptAfterMs === null)
      status.textContent = "Booting FreeDOS\u2026";
  });
  // The first prompt after opening (or restarting): the boot time shown.
  const watch = setInterval(() => {
    if (page.promptAfterMs !== null)
      return;
    if (page.screen().some((row) => Prompt.test(row))) {
      page.promptAfterMs = performance.now() - page.opened;
      status.textContent = "FreeDOS is at its prompt (booted in " +
        (page.promptAfterMs / 1000).toFixed(1) + " s).";
    }
  }, 50);
  page.stopWatching = () => clearInterval(watch);
})();
