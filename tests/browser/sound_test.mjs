// The page's sound in Debian's Chromium with its default autoplay policy:
// no audio before the visitor's first click or key; after it, with the
// sound switch on, SANDGLAS's end beeps and NAGBELLS's burst reach the
// page's audio output, HUSHBOX keeps a beep to a tick at most, and with the
// switch off nothing is played.  (Its own file, so that node's runner runs
// its minute-long waits beside the other browser tests.)
import { test } from "node:test";
import assert from "node:assert/strict";

import * as driver from "../../web/driver.mjs";
import { browser, pageAtPrompt, serveAndLaunch, server, sleep } from "./browser_kit.mjs";

serveAndLaunch({ timezoneId: "Europe/Berlin" });

const heard = (page) => page.evaluate(() => ({ ...window.resutil.sound.heard, state: window.resutil.sound.state() }));
const rate = (page) => page.evaluate(() => window.resutil.sound.rate());

const openPage = () => pageAtPrompt(server.url);

test("audio starts with the first click; SANDGLAS's end beeps and NAGBELLS's burst are heard", { timeout: 150000 }, async () => {
  const [sandglas, nagbells] = await Promise.all([openPage(), openPage()]);
  try {
    for (const page of [sandglas, nagbells])
      assert.notEqual((await heard(page)).state, "running", "audio ran before any click");
    for (const page of [sandglas, nagbells]) {
      await page.locator("#screen").click();
      await page.waitForFunction(() => window.resutil.sound.state() === "running", null, { timeout: 10000 });
    }
    await driver.type(sandglas, "SANDGLAS 1\n");
    await driver.type(nagbells, "NAGBELLS 1\n");
    await driver.waitForScreen(sandglas, (r) => /^00:00:5\d$/.test(r[0].slice(56, 64)), 15000);
    const quiet = await Promise.all([heard(sandglas), heard(nagbells)]);
    assert.ok(quiet.every((h) => h.samples > 0), JSON.stringify(quiet));

    const end = await driver.waitForScreen(sandglas, (r) => r[0].slice(56, 64) === "00:00:00", 70000);
    assert.ok(end, "SANDGLAS did not reach 00:00:00");
    await sleep(7000);
    const [after, burst] = await Promise.all([heard(sandglas), heard(nagbells)]);
    const hz = await rate(sandglas);
    // Nothing before; then SANDGLAS's twenty 400 Hz beeps (800 edges a
    // second of tone) last a second at the least, and NAGBELLS's burst sounds.
    assert.ok(quiet.every((h) => h.edges === 0), JSON.stringify(quiet));
    assert.ok(after.edges >= 800, `SANDGLAS: ${JSON.stringify([hz, quiet[0], after])}`);
    assert.ok(burst.edges > 0, `NAGBELLS: ${JSON.stringify([hz, quiet[1], burst])}`);
  } finally {
    await sandglas.close();
    await nagbells.close();
  }
});

// SANDGLAS's beep for a parameter out of range: heard in full without
// HUSHBOX, a tick at most with it, and not at all with the switch off.
test("HUSHBOX keeps a beep to a tick; with the switch off nothing plays", { timeout: 90000 }, async () => {
  const beep = async (setup) => {
    const page = await openPage();
    try {
      await page.locator("#screen").click();
      await page.waitForFunction(() => window.resutil.sound.state() === "running", null, { timeout: 10000 });
      await setup(page);
      const before = await heard(page);
      await driver.type(page, "SANDGLAS 0\n");
      await driver.waitForScreen(page, (r) => r.some((row) => row.includes("Parameter 0 out of range")), 10000);
      await sleep(2000);
      const after = await heard(page);
      return { edges: after.edges - before.edges, played: after.samples - before.samples, hz: await rate(page) };
    } finally {
      await page.close();
    }
  };
  const plain = await beep(async () => {});
  const hushed = await beep(async (page) => {
    await driver.type(page, "HUSHBOX\n");
    await driver.waitForScreen(page, (r) => r.some((row) => row.includes("has now been installed")), 10000);
  });
  const off = await beep(async (page) => {
    await page.locator("#sound").click();
    await page.locator("#screen").click();
  });
  // The beep lasts several ticks; HUSHBOX ends it within the first (the
  // emulator's sound comes in blocks: a little of the next tick may pass).
  assert.ok(plain.edges > 0, "no beep: " + JSON.stringify(plain));
  assert.ok(hushed.edges <= plain.edges / 4, "HUSHBOX let it sound: " + JSON.stringify({ plain, hushed }));
  assert.equal(off.played, 0, "played with the switch off: " + JSON.stringify(off));
  // The switch is remembered: switch it back on for whoever comes next.
  const page = await browser.context.newPage();
  try {
    await page.goto(server.url);
    assert.equal(await page.locator("#sound").getAttribute("aria-pressed"), "false");
    await page.locator("#sound").click();
  } finally {
    await page.close();
  }
});
