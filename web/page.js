// The page: loads DOSBox (the emulators package) with the demo bundle,
// draws its screen, plays its sound and hands it the visitor's keys through
// the page's queue (keys.js).  window.resutil holds the figures and hooks
// the tests and tools/try-it use.
"use strict";

(function () {
  const { Key, ByCode, press, chord, textEvents } = window.ResKeys;
  const GapMs = 12;           // between two key events to the emulator
  const BootLimitMs = 90000;  // no prompt by then: the page says so
  const SleepAnswerMs = 4;    // see window.Worker below
  const Prompt = /^[A-Z]:\\[^>]*>/;

  const container = document.getElementById("screen_container");
  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const soundButton = document.getElementById("sound");
  const restartButton = document.getElementById("restart");

  // Times count from the page's opening (performance.now()'s origin) or
  // from the last Restart.
  const page = { opened: 0, promptAfterMs: null, failed: null, booting: false };
  window.resutil = page;

  let ci = null;          // the emulator's command interface, while it runs
  let screen = null;      // screen.js's reader, once the font is in
  let bundle = null;
  let bootTimer = null;
  let watchTimer = null;

  function say(text) { status.textContent = text; }
  function fail(what, todo) {
    page.failed = what;
    page.booting = false;
    restartButton.disabled = true;
    clearTimeout(bootTimer);
    status.classList.add("failed");
    say(what + " " + todo);
  }
  page.screen = () => (screen ? screen.text() : []);

  // Keys wait in the queue until DOS shows its prompt; the status line
  // says how many.
  const keys = window.ResKeys.queue(GapMs, (waiting) => {
    if (page.promptAfterMs === null && waiting > 0 && !page.failed)
      say(`Booting\u2026 ${waiting} key event${waiting === 1 ? "" : "s"} wait for DOS's prompt.`);
  });
  page.type = (text) => keys.push(textEvents(text));
  page.typing = () => keys.busy();
  page.keysWaiting = () => keys.waiting();

  const sound = window.ResSound.create(showSound);
  page.sound = { state: () => sound.state(), heard: sound.heard, isOn: () => sound.isOn(), rate: () => sound.rate() };
  function showSound() {
    const on = sound.isOn();
    soundButton.textContent = "Sound: " + (on ? "on" : "off");
    soundButton.setAttribute("aria-pressed", String(on));
    if (ci) {
      if (on)
        ci.unmute();
      else
        ci.mute();
    }
  }
  soundButton.addEventListener("click", () => sound.setOn(!sound.isOn()));
  // Browsers start audio only from the visitor's own click or key.
  for (const type of ["pointerdown", "keydown"])
    document.addEventListener(type, () => sound.start(), { capture: true });
  showSound();

  // The visitor's keys, while the screen has the focus.  A held key
  // repeats in the emulated keyboard itself, as a PC's keyboard does, so
  // the browser's own repeats are left out.  Pause is Ctrl-Break.
  // Shift+Tab leaves the screen.
  const held = new Set();
  container.addEventListener("keydown", (event) => {
    if (event.code === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey)
      return;
    const key = ByCode.get(event.code);
    if (key === undefined)
      return;
    event.preventDefault();
    if (key === Key.pause) {
      if (!event.repeat)
        keys.push(chord([Key.ctrl, Key.pause]));
      return;
    }
    if (event.repeat || held.has(key))
      return;
    held.add(key);
    keys.push([[key, true]]);
  });
  container.addEventListener("keyup", (event) => {
    const key = ByCode.get(event.code);
    if (key === undefined || !held.has(key))
      return;
    event.preventDefault();
    held.delete(key);
    keys.push([[key, false]]);
  });
  // Keys still down when the screen loses the focus are let go.
  container.addEventListener("blur", () => {
    for (const key of held)
      keys.push([[key, false]]);
    held.clear();
  });
  container.addEventListener("pointerdown", () => container.focus());

  const KeyButtons = {
    esc: press(Key.esc), enter: press(Key.enter), left: press(Key.left), right: press(Key.right),
    up: press(Key.up), down: press(Key.down), f3: press(Key.f1 + 2),
    break: chord([Key.ctrl, Key.pause]),
    "ctrl-c": chord([Key.ctrl, 67]),
    caps: press(Key.caps), num: press(Key.num), scroll: press(Key.scroll),
    "ctrl-alt-del": chord([Key.ctrl, Key.alt, Key.del]),
  };
  for (const button of document.querySelectorAll("button[data-keys]"))
    button.addEventListener("click", () => keys.push(KeyButtons[button.dataset.keys]));
  for (const button of document.querySelectorAll("button[data-command]"))
    button.addEventListener("click", () => page.type(button.dataset.command + "\n"));

  document.getElementById("fullscreen").addEventListener("click", () => {
    if (container.requestFullscreen)
      container.requestFullscreen().then(() => container.focus(), () => {});
  });
  document.getElementById("copy").addEventListener("click", () => {
    const text = page.screen().map((row) => row.trimEnd()).join("\n").replace(/\n+$/, "\n");
    if (navigator.clipboard)
      navigator.clipboard.writeText(text).then(() => say("The screen's text is on the clipboard."),
                                                () => say("The browser did not allow copying."));
  });
  restartButton.addEventListener("click", () => restart());

  // Loading: a file the page needs, with its progress in the status line.
  async function load(url, what) {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new Error(`${what} (${url}) could not be loaded: ${error.message}.`);
    }
    if (!response.ok)
      throw new Error(`${what} (${url}) could not be loaded: the server answered ${response.status}.`);
    const total = Number(response.headers.get("Content-Length")) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done)
        break;
      parts.push(value);
      got += value.length;
      say(`Loading ${what}: ${megabytes(got)}${total ? " of " + megabytes(total) : ""}\u2026`);
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }
  const megabytes = (n) => (n / 1e6).toFixed(n < 1e5 ? 2 : 1) + " MB";
  function script(url, what) {
    return new Promise((resolve, reject) => {
      const element = document.createElement("script");
      element.src = url;
      element.onload = resolve;
      element.onerror = () => reject(new Error(`${what} (${url}) could not be loaded.`));
      document.head.appendChild(element);
    });
  }
  // The emulator fetches its WebAssembly itself, by XMLHttpRequest: its
  // progress shows too.
  const open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    if (/\.wasm$/.test(String(url))) {
      this.addEventListener("progress", (event) => {
        if (page.promptAfterMs === null && !page.failed)
          say(`Loading the emulator: ${megabytes(event.loaded)}` +
              (event.lengthComputable ? " of " + megabytes(event.total) : "") + "\u2026");
      });
      this.addEventListener("error", () => fail(`The emulator (${url}) could not be loaded.`,
                                                "Reload the page; if that does not help, the server lacks the file."));
      this.addEventListener("load", () => {
        if (this.status >= 400)
          fail(`The emulator (${url}) could not be loaded: the server answered ${this.status}.`,
               "Reload the page; if that does not help, the server lacks the file.");
      });
    }
    return open.call(this, method, url, ...rest);
  };

  // DOSBox, in its worker, waits for the time of its next slice by sending
  // the page a message and, on the answer, sending it again until the time
  // has come: answered at once, that loop takes a whole core while DOS
  // waits for a key.  The answers go out on a timer instead (a millisecond
  // or so later), which the emulated PC does not notice.
  const NativeWorker = window.Worker;
  if (NativeWorker) {
    window.Worker = class extends NativeWorker {
      postMessage(message, ...rest) {
        if (message && message.name === "wc-sync-sleep")
          setTimeout(() => super.postMessage(message, ...rest), SleepAnswerMs);
        else
          super.postMessage(message, ...rest);
      }
    };
  }

  // Watches the screen for DOS's first prompt; then the keys may go.
  function watchForPrompt() {
    clearInterval(watchTimer);
    watchTimer = setInterval(() => {
      if (!ci || !page.screen().some((row) => Prompt.test(row)))
        return;
      clearInterval(watchTimer);
      clearTimeout(bootTimer);
      page.booting = false;
      restartButton.disabled = false;
      page.promptAfterMs = performance.now() - page.opened;
      say(`DOS is at its prompt (started in ${(page.promptAfterMs / 1000).toFixed(1)} s).`);
      const running = ci;
      keys.open((key, pressed) => running.sendKeyEvent(key, pressed));
    }, 100);
  }

  // Restart waits (disabled) while a boot is under way: a second emulator
  // must not start beside the first.
  async function boot() {
    page.booting = true;
    restartButton.disabled = true;
    page.promptAfterMs = null;
    bootTimer = setTimeout(() => fail(`DOS did not start within ${BootLimitMs / 1000} s.`,
                                      "Reload the page, or try another browser."), BootLimitMs);
    say("Starting the emulator\u2026");
    // The emulator takes the bundle's bytes over (a copy, for the next boot).
    const started = await window.emulators.dosboxWorker(bundle.slice());
    ci = started;
    sound.setRate(ci.soundFrequency());
    ci.events().onFrame((rgb, rgba) => screen.show(started.width(), started.height(), rgb, rgba));
    ci.events().onSoundPush((samples) => sound.play(samples));
    showSound();
    if (page.promptAfterMs === null && !page.failed)
      say("Booting DOS\u2026");
    watchForPrompt();
  }

  async function restart() {
    if (!bundle || page.failed || page.booting)
      return;
    keys.close();
    keys.clear();
    held.clear();
    page.opened = performance.now();
    page.promptAfterMs = null;
    say("Restarting\u2026");
    const old = ci;
    ci = null;
    if (old)
      await old.exit().catch(() => {});
    screen.clear();
    container.focus();
    await boot().catch((error) => fail(error.message, "Reload the page."));
  }

  async function start() {
    if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
      fail("This browser runs no WebAssembly (or no web workers), which the emulator needs.",
           "Open the page in a current Firefox, Chrome, Edge or Safari.");
      return;
    }
    try {
      const font = await load("font.bin", "the screen's character set");
      screen = window.ResScreen.create(canvas, font);
      bundle = await load("demo.jsdos", "the programs");
      say("Loading the emulator\u2026");
      await script("emulators.js", "The emulator's loader");
      window.emulators.pathPrefix = "";
      await boot();
    } catch (error) {
      fail(error.message, "Reload the page; if that does not help, the server lacks the file.");
    }
  }
  start();
})();
