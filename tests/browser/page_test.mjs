// The web page (build/web) in Debian's Chromium, headless, with its default
// autoplay policy and a time zone other than UTC, driven with real key
// events at a person's pace: DOS starts, keys reach it exactly once
// (STAYUP resident or not), the buttons and the page's own controls work,
// the screen fits a phone, the clock is the visitor's, failures show in
// the page, and the page asks nothing of any server but its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import * as driver from "../../web/driver.mjs";
import { BootMs, browser, pageAtPrompt, serveAndLaunch, server, sleep } from "./browser_kit.mjs";

const WithinMs = 10000;
const TimeZone = "America/New_York";
const sourceDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

// Every server the tests start: the pages may ask these and no others.
const origins = [];

serveAndLaunch({ timezoneId: TimeZone }, (served) => origins.push(served.origin));

// A fresh page, at DOS's prompt, with the screen focused by a click;
// closed again by the caller.
async function bootedPage(url = server.url) {
  const page = await pageAtPrompt(url);
  await page.locator("#screen").click();
  return page;
}

const show = (rows) => (rows || []).join("\n");
async function expectScreen(page, what, test, timeoutMs = WithinMs) {
  const rows = await driver.waitForScreen(page, test, timeoutMs);
  assert.ok(rows, what + "; the screen:\n" + show(await driver.screen(page)));
  return rows;
}
async function keysSent(page) {
  await page.waitForFunction(() => !window.resutil.typing(), null, { timeout: WithinMs });
}
// Some line of the screen starts with the prompt and then `command`; the
// top row's right part is left out, where the programs write.
const commandShown = (command) => (rows) =>
  rows.some((row) => driver.Prompt.test(row) && row.slice(0, 56).replace(driver.Prompt, "").trimEnd() === command);
const lineShown = (line) => (rows) => rows.some((row) => row.trimEnd() === line);
const booted = (rows) => rows.some((row) => row.includes("none is installed yet"));
async function clearScreen(page) {
  await driver.type(page, "CLS\n");
  await expectScreen(page, "CLS", (r) => !booted(r) && driver.Prompt.test(driver.lastRow(r)));
}

test("boots to the prompt; SANDGLAS typed on the keyboard counts down in the top row", { timeout: 120000 }, async () => {
  const page = await bootedPage();
  try {
    const rows = await driver.screen(page);
    assert.equal(rows.length, 25);
    assert.ok(rows.every((row) => row.length === 80), show(rows));
    assert.ok(booted(rows), show(rows));

    await driver.typeKeys(page, "sandglas 1\n");
    await expectScreen(page, "SANDGLAS did not start", (r) =>
      commandShown("sandglas 1")(r) && r.some((row) => row.includes("timeup counter has now been installed")));
    const counting = await expectScreen(page, "no count-down in row 1, columns 57 to 64",
      (r) => /^00:0(1:00|0:[0-5]\d)$/.test(r[0].slice(56, 64)));
    const first = counting[0].slice(56, 64);
    await expectScreen(page, "the count-down does not move on",
      (r) => /^00:00:[0-5]\d$/.test(r[0].slice(56, 64)) && r[0].slice(56, 64) < first);
  } finally {
    await page.close();
  }
});

test("keys typed before the prompt wait for it and then reach DOS", { timeout: 90000 }, async () => {
  const page = await browser.context.newPage();
  try {
    await page.goto(server.url);
    await page.locator("#screen").click();
    await driver.typeKeys(page, "echo early\n", { holdMs: 20, gapMs: 20 });
    await expectScreen(page, "the early keys did not arrive", lineShown("early"), BootMs);
  } finally {
    await page.close();
  }
});

// Every key exactly once, with STAYUP resident and without: three Left
// arrows (two-byte keys) then X edit the right place; Home, End and grey
// Delete too; typed at a person's pace and at machine speed.
for (const stayup of [true, false]) {
  for (const [pace, timing] of [["a person's", { holdMs: 70, gapMs: 90 }], ["machine", { holdMs: 0, gapMs: 0 }]]) {
    test(`${stayup ? "with" : "without"} STAYUP, editing keys at ${pace} speed act once each`, { timeout: 90000 }, async () => {
      const page = await bootedPage();
      try {
        if (stayup) {
          await driver.typeKeys(page, "stayup\n", timing);
          await expectScreen(page, "STAYUP", (r) => r.some((row) => row.includes("warmboot has now been turned off")));
        }
        await clearScreen(page);
        await driver.typeKeys(page, "eecho abcd", timing);
        await driver.pressKeys(page, ["ArrowLeft", "ArrowLeft", "ArrowLeft"], timing);
        await driver.typeKeys(page, "x", timing);
        await driver.pressKeys(page, ["Home", "Delete", "End"], timing);
        await driver.typeKeys(page, "y\n", timing);
        // X before "bcd", the first "e" deleted, "y" at the end.
        await expectScreen(page, "the edits went wrong", lineShown("axbcdy"));
      } finally {
        await page.close();
      }
    });
  }
}

// The emulator's BIOS never restarts on Ctrl-Alt-Del, and the page says
// so: neither the visitor's keys (grey Delete) nor the page's button
// restart the PC, with STAYUP resident or not.
for (const stayup of [true, false]) {
  test(`${stayup ? "with" : "without"} STAYUP, Ctrl+Alt+Delete leaves DOS running, as the page says`, { timeout: 90000 }, async () => {
    const page = await bootedPage();
    try {
      const note = await page.locator(".note").textContent();
      assert.match(note.replace(/\s+/g, " "), /Ctrl-Alt-Del never restarts this PC/);
      if (stayup)
        await driver.typeKeys(page, "stayup\n");
      await clearScreen(page);
      await page.keyboard.down("Control");
      await page.keyboard.down("Alt");
      await driver.pressKeys(page, ["Delete"]);
      await page.keyboard.up("Alt");
      await page.keyboard.up("Control");
      await page.locator("button", { hasText: "Ctrl-Alt-Del" }).click();
      await keysSent(page);
      await sleep(2000);
      assert.ok(!booted(await driver.screen(page)), "restarted:\n" + show(await driver.screen(page)));
      await page.locator("#screen").click();
      await driver.typeKeys(page, "echo still here\n");
      await expectScreen(page, "no answer after Ctrl-Alt-Del", lineShown("still here"));
    } finally {
      await page.close();
    }
  });
}

// A key held down repeats as a PC keyboard repeats it: after about half a
// second, about 30 times a second, each repeat one character.  The
// browser's own repeats come as well, as a browser sends them.
test("a held key gives every press of its repeat", { timeout: 60000 }, async () => {
  const page = await bootedPage();
  try {
    await clearScreen(page);
    const HoldMs = 2000, DelayMs = 500, RateMs = 33;
    const start = Date.now();
    await page.keyboard.down("z");
    await sleep(DelayMs);
    while (Date.now() - start < HoldMs) {
      await page.keyboard.down("z");
      await sleep(RateMs);
    }
    await page.keyboard.up("z");
    await keysSent(page);
    await sleep(300);
    const rows = await driver.screen(page);
    const typed = rows.map((row) => row.slice(0, 56)).join("").replace(/[^z]/g, "").length;
    const model = 1 + Math.floor((HoldMs - DelayMs) / RateMs);
    assert.ok(typed >= model * 0.75 && typed <= model * 1.25, `${typed} z typed, about ${model} expected:\n` + show(rows));
  } finally {
    await page.close();
  }
});

test("each program's button types its command; the lock buttons reach GLOW", { timeout: 180000 }, async () => {
  const page = await bootedPage();
  try {
    // GLOW first, so that no other program's text lies over its letters
    // (on each tick the one installed first writes last); NAGBELLS between
    // MARK and RELEASE, so that RELEASE has something to remove.
    const commands = ["GLOW c n s", "SANDGLAS 1", "WALLDIAL", "HUSHBOX", "STAYUP", "MARK",
                      "NAGBELLS 1 /d", "RELEASE"];
    const buttons = await page.locator("button[data-command]").evaluateAll(
      (list) => list.map((b) => b.dataset.command));
    assert.deepEqual(buttons.slice().sort(), commands.slice().sort());
    for (const command of commands) {
      await clearScreen(page);
      await page.locator(`button[data-command="${command}"]`).click();
      await keysSent(page);
      await expectScreen(page, command + " not typed", commandShown(command));

      if (command === "GLOW c n s") {
        // Columns 78 to 80: Scroll, Num and Caps Lock, upper case when on.
        const before = await expectScreen(page, "no lock letters", (r) => /^[sS][nN][cC]$/.test(r[0].slice(77, 80)));
        for (const [key, column] of [["Caps Lock", 79], ["Num Lock", 78], ["Scroll Lock", 77]]) {
          const was = before[0][column];
          await page.locator("button", { hasText: key }).click();
          await expectScreen(page, key + " not shown", (r) => r[0][column] === (was === was.toLowerCase() ? was.toUpperCase() : was.toLowerCase()));
        }
        // And back, so that Caps Lock does not turn the typed letters round.
        for (const key of ["Caps Lock", "Num Lock", "Scroll Lock"])
          await page.locator("button", { hasText: key }).click();
        await expectScreen(page, "the locks not back", (r) => r[0].slice(77, 80) === before[0].slice(77, 80));
      }
    }
  } finally {
    await page.close();
  }
});

// The PC's clock is the visitor's: WALLDIAL (hours and minutes in columns
// 73 to 77) and DOS's TIME show the browser's local time.
test("WALLDIAL shows the browser's local time", { timeout: 60000 }, async () => {
  const page = await bootedPage();
  try {
    await driver.typeKeys(page, "walldial\n");
    const rows = await expectScreen(page, "no clock", (r) => /^\d\d:\d\d$/.test(r[0].slice(72, 77)));
    const shown = rows[0].slice(72, 77);
    const local = (offsetMs) => new Intl.DateTimeFormat("en-GB", {
      timeZone: TimeZone, hour: "2-digit", minute: "2-digit", hourCycle: "h23",
    }).format(new Date(Date.now() + offsetMs));
    assert.ok([local(-60000), local(0), local(60000)].includes(shown),
              `WALLDIAL shows ${shown}, ${TimeZone} has ${local(0)}`);
    assert.notEqual(TimeZone, Intl.DateTimeFormat().resolvedOptions().timeZone === TimeZone ? "" : "UTC");
  } finally {
    await page.close();
  }
});

// Ctrl-C, from the keyboard and from the page's button, ends MORE (the
// page's pager) waiting between two screenfuls of the manual.
for (const [how, command] of [["Ctrl-C keys", "more manual.txt"], ["Ctrl-C button", "more < manual.txt"]]) {
  test(`${command} shows the manual a screenful at a time; the ${how} stop it`, { timeout: 60000 }, async () => {
    const page = await bootedPage();
    try {
      await clearScreen(page);
      await driver.typeKeys(page, command + "\n");
      const first = await expectScreen(page, "no first screenful", (r) => r[24].startsWith("-- More --"));
      assert.ok(first.some((row) => row.includes("MANUAL")), show(first));
      await driver.pressKeys(page, ["Space"]);
      await expectScreen(page, "no second screenful", (r) => r[24].startsWith("-- More --") &&
                         show(r) !== show(first));
      if (how === "Ctrl-C keys") {
        await page.keyboard.down("Control");
        await driver.pressKeys(page, ["c"]);
        await page.keyboard.up("Control");
      } else
        await page.locator("button", { hasText: "Ctrl-C" }).click();
      await expectScreen(page, "MORE did not stop", (r) => driver.Prompt.test(driver.lastRow(r)));
    } finally {
      await page.close();
    }
  });
}

test("the manual opens as text, its line drawing shown right", { timeout: 30000 }, async () => {
  const page = await browser.context.newPage();
  try {
    await page.goto(server.url);
    await page.locator("a", { hasText: "MANUAL.TXT" }).click();
    await page.waitForURL(/MANUAL\.TXT$/);
    const text = await page.locator("body").innerText();
    assert.ok(text.includes("SANDGLAS - the count-down"), text.slice(0, 300));
    assert.ok(text.includes("Display \u2500\u2518"), "line drawing not shown right");
  } finally {
    await page.close();
  }
});

test("Tab, Enter and Space work on the page's own controls; Shift+Tab leaves the screen", { timeout: 60000 }, async () => {
  const page = await bootedPage();
  try {
    await clearScreen(page);
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim());
    await page.locator("button", { hasText: "Esc" }).focus();
    const seen = [await focused()];
    for (let i = 0; i < 3; i++) {
      await driver.pressKeys(page, ["Tab"]);
      seen.push(await focused());
    }
    assert.deepEqual(seen, ["Esc", "Enter", "\u2190", "\u2191"]);
    // Shift+Tab from the screen goes back to the control before it.
    await page.locator("#screen").click();
    await page.keyboard.down("Shift");
    await driver.pressKeys(page, ["Tab"]);
    await page.keyboard.up("Shift");
    assert.notEqual(await focused(), "screen_container");
    // Enter and Space on a focused program button type its command.
    await page.locator('button[data-command="WALLDIAL"]').focus();
    await driver.pressKeys(page, ["Enter"]);
    await expectScreen(page, "Enter on the button", commandShown("WALLDIAL"));
    await clearScreen(page);
    await page.locator('button[data-command="HUSHBOX"]').focus();
    await driver.pressKeys(page, ["Space"]);
    await expectScreen(page, "Space on the button", commandShown("HUSHBOX"));
    // No Tab reached DOS: no command line has a tab's blanks.
    assert.ok(!(await driver.screen(page)).some((row) => /^[A-Z]:\\>\s+\S/.test(row)));
  } finally {
    await page.close();
  }
});

test("on a 400-pixel-wide screen all 80 columns are in view; the sound switch is kept", { timeout: 60000 }, async () => {
  const page = await browser.context.newPage();
  try {
    await page.setViewportSize({ width: 400, height: 800 });
    await driver.openAtPrompt({ page }, server.url, BootMs);
    const box = await page.locator("#screen").boundingBox();
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(box.x >= 0 && box.x + box.width <= 400 && box.width >= 300, JSON.stringify(box));
    assert.ok(scrollWidth <= 400, "the page scrolls sideways: " + scrollWidth);
    assert.ok(Math.abs(box.width / box.height - 720 / 400) < 0.02, JSON.stringify(box));

    const sound = page.locator("#sound");
    assert.equal(await sound.getAttribute("aria-pressed"), "true");
    await sound.click();
    assert.equal(await sound.getAttribute("aria-pressed"), "false");
    await page.reload();
    assert.equal(await page.locator("#sound").getAttribute("aria-pressed"), "false");
    await page.locator("#sound").click();
    assert.equal(await page.locator("#sound").getAttribute("aria-pressed"), "true");
  } finally {
    await page.close();
  }
});

// On a slow line (4 Mbit/s) the status line counts the emulator's bytes
// in while it loads; the screen's text can be copied.
test("loading shows its progress on a slow line; the screen's text can be copied", { timeout: 90000 }, async () => {
  const page = await browser.context.newPage();
  try {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 40, downloadThroughput: 4e6 / 8, uploadThroughput: 1e6 / 8 });
    await page.goto(server.url, { waitUntil: "commit" });
    const seen = new Set();
    const end = Date.now() + BootMs;
    while (!(await page.evaluate(() => window.resutil && window.resutil.promptAfterMs !== null)) && Date.now() < end) {
      seen.add(await page.locator("#status").textContent());
      await sleep(100);
    }
    const counts = [...seen].filter((text) => /^Loading the emulator: [\d.]+ MB of 1\.\d MB/.test(text));
    assert.ok(counts.length >= 3, "no progress shown: " + [...seen].join(" | "));
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });

    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
    await page.locator("#copy").click();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.includes("Resident utilities: none is installed yet.") && /C:\\>\n?$/.test(copied), copied);
  } finally {
    await page.close();
  }
});

test("Full screen shows the screen as large as the window allows, keys still going to DOS", { timeout: 60000 }, async () => {
  const page = await bootedPage();
  try {
    await page.locator("#fullscreen").click();
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: WithinMs });
    const { box, vw, vh, focused } = await page.evaluate(() => ({
      box: document.getElementById("screen").getBoundingClientRect().toJSON(),
      vw: window.innerWidth, vh: window.innerHeight, focused: document.activeElement.id,
    }));
    const fits = Math.min(vw, vh * 720 / 400);
    assert.ok(box.width >= fits * 0.97 && box.width <= vw && box.height <= vh, JSON.stringify({ box, vw, vh }));
    assert.equal(focused, "screen_container");
    await driver.typeKeys(page, "echo full\n");
    await expectScreen(page, "keys in full screen", lineShown("full"));
  } finally {
    await page.close();
  }
});

// A server that lacks one of the page's files, or a browser without
// WebAssembly: the page says what failed and what to do.
test("a missing file or a browser without WebAssembly shows the page's message", { timeout: 120000 }, async () => {
  for (const missing of ["demo.jsdos", "wdosbox.wasm", "emulators.js", "font.bin", "wdosbox.js"]) {
    const lacking = await driver.serve(driver.WebDir, 0, { hide: [missing] });
    origins.push(lacking.origin);
    const page = await browser.context.newPage();
    try {
      await page.goto(lacking.url);
      await page.waitForFunction(() => window.resutil && window.resutil.failed, null, { timeout: 30000 });
      const status = await page.locator("#status").textContent();
      assert.ok(status.includes(missing) && /Reload the page/.test(status), missing + ": " + status);
    } finally {
      await page.close();
      await lacking.close();
    }
  }
  const page = await browser.context.newPage();
  try {
    await page.addInitScript(() => { delete window.WebAssembly; });
    await page.goto(server.url);
    const status = await page.locator("#status").textContent();
    assert.match(status, /runs no WebAssembly/);
  } finally {
    await page.close();
  }
});

// Last, so that it sees what every page before it asked for too.
test("Restart boots again and tells the new boot's time; every page asked its own server alone", { timeout: 120000 }, async () => {
  const page = await bootedPage();
  try {
    await clearScreen(page);
    await page.waitForTimeout(1500);
    await page.locator("#restart").click();
    await expectScreen(page, "no boot after Restart", (r) => booted(r) && driver.atPrompt(r), BootMs);
    await page.waitForFunction(() => window.resutil.promptAfterMs !== null);
    const ms = await page.evaluate(() => window.resutil.promptAfterMs);
    assert.ok(ms > 0 && ms < BootMs, String(ms));
    const status = await page.locator("#status").textContent();
    assert.ok(status.includes(`started in ${(ms / 1000).toFixed(1)} s`), status);
  } finally {
    await page.close();
  }

  const elsewhere = browser.urls.filter((url) =>
    !origins.some((origin) => url.startsWith(origin + "/") || url.startsWith("blob:" + origin + "/")));
  assert.deepEqual(elsewhere, []);
  for (const file of ["/", "/page.js", "/emulators.js", "/wdosbox.js", "/wdosbox.wasm", "/demo.jsdos", "/font.bin"])
    assert.ok(server.requests.includes(file), file + " not asked for: " + server.requests.join(" "));
});

// What the page's folder holds: the page's own files, what the build makes
// from our sources, and the emulators package's files, which the page's
// notes name with the version package-lock.json pins.
test("the page ships exactly the parts its notes list", { timeout: 30000 }, async () => {
  const own = ["index.html", "page.js", "page.css", "keys.js", "screen.js", "sound.js"];
  const made = ["font.bin", "demo.jsdos", "MANUAL.TXT"];
  const emulator = ["emulators.js", "wdosbox.js", "wdosbox.wasm"];
  assert.deepEqual(fs.readdirSync(driver.WebDir).sort(),
                   [...own, ...made, ...emulator, "emulators-LICENSE.txt"].sort());
  for (const file of own)
    assert.ok(fs.readFileSync(path.join(driver.WebDir, file)).equals(fs.readFileSync(path.join(sourceDir, "web", file))), file);
  const lock = JSON.parse(fs.readFileSync(path.join(sourceDir, "web", "package-lock.json"), "utf8"));
  const version = lock.packages["node_modules/emulators"].version;
  const npm = process.env.RESUTIL_NPM || path.join(sourceDir, "build", "npm", "node_modules");
  for (const file of emulator)
    assert.ok(fs.readFileSync(path.join(driver.WebDir, file)).equals(fs.readFileSync(path.join(npm, "emulators", "dist", file))), file);
  const page = await browser.context.newPage();
  try {
    await page.goto(server.url);
    const about = (await page.locator(".about").textContent()).replace(/\s+/g, " ");
    assert.ok(about.includes(`emulators, version ${version}`), about);
    assert.match(about, /GNU GPL version 2/);
    assert.equal(await page.locator(".about li").count(), 2, "one line for ours, one for the emulator");
  } finally {
    await page.close();
  }
});
