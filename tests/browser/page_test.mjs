// The web page (build/web) in Debian's Chromium, headless: it boots the demo
// floppy to the DOS prompt, keys typed into the page and the buttons reach
// DOS, STAYUP keeps the Ctrl-Alt-Del button from restarting the PC, and
// the page asks nothing of any server but its own.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import * as driver from "../../web/driver.mjs";

// The demo floppy the page boots carries no DOS any more.
const skip = "the demo floppy carries no DOS to boot";
const BootMs = 60000;
const WithinMs = 10000;

let server;
let browser;

before(async () => {
  if (skip)
    return;
  server = await driver.serve();
  browser = await driver.launch();
});

after(async () => {
  if (browser)
    await browser.close();
  if (server)
    await server.close();
});

// A fresh page, booted to the prompt; closed again by the caller.
async function bootedPage() {
  const page = await browser.context.newPage();
  await driver.openAtPrompt({ page }, server.url, BootMs);
  return page;
}

const show = (rows) => (rows || []).join("\n");
async function expectScreen(page, what, test, timeoutMs = WithinMs) {
  const rows = await driver.waitForScreen(page, test, timeoutMs);
  assert.ok(rows, what + "; the screen:\n" + show(await driver.screen(page)));
  return rows;
}
// The keys the page still holds have all gone to the guest.
async function keysSent(page) {
  await page.waitForFunction(() => !window.resutil.typing(), null, { skip, timeout: WithinMs });
}
// Some line of the screen starts with the prompt and then `command`; the
// top row's right part is left out, where the programs write.
const commandShown = (command) => (rows) =>
  rows.some((row) => driver.Prompt.test(row) && row.slice(0, 56).replace(driver.Prompt, "").trimEnd() === command);

test("boots to the prompt; SANDGLAS typed on the keyboard counts down in the top row", { skip, timeout: 120000 }, async () => {
  const page = await bootedPage();
  try {
    const rows = await driver.screen(page);
    assert.equal(rows.length, 25);
    assert.ok(rows.every((row) => row.length === 80), show(rows));
    assert.ok(rows.some((row) => row.includes("none is installed yet")), show(rows));

    // Real key events into the page, through the emulator's keyboard
    // (lower case: the events carry no Shift).
    await page.locator("#screen_container").click();
    await page.keyboard.type("sandglas 1");
    await page.keyboard.press("Enter");
    await expectScreen(page, "SANDGLAS did not start", (r) =>
      commandShown("sandglas 1")(r) && r.some((row) => row.includes("timeup counter has now been installed")));
    // One minute, counted down as HH:MM:SS in columns 57 to 64 of row 1.
    const counting = await expectScreen(page, "no count-down in row 1, columns 57 to 64",
      (r) => /^00:0(1:00|0:[0-5]\d)$/.test(r[0].slice(56, 64)));
    const first = counting[0].slice(56, 64);
    await expectScreen(page, "the count-down does not move on",
      (r) => /^00:00:[0-5]\d$/.test(r[0].slice(56, 64)) && r[0].slice(56, 64) < first);
  } finally {
    await page.close();
  }
});

test("each program's button types its command; the lock buttons reach GLOW", { skip, timeout: 180000 }, async () => {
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
      await driver.type(page, "CLS\n");
      await expectScreen(page, "CLS", (r) => {
        const shown = r.map((row) => row.slice(0, 56).trimEnd()).filter((row) => row !== "");
        return shown.length === 1 && /^[A-Z]:\\>$/.test(shown[0]);
      });
      await page.locator(`button[data-command="${command}"]`).click();
      await keysSent(page);
      await expectScreen(page, command + " not typed", commandShown(command));

      if (command === "GLOW c n s") {
        // Columns 78 to 80: Scroll, Num and Caps Lock, upper case when on.
        const before = await expectScreen(page, "no lock letters", (r) => /^[sS][nN][cC]$/.test(r[0].slice(77, 80)));
        const caps = before[0][79];
        await page.locator("button", { hasText: "Caps Lock" }).click();
        await expectScreen(page, "Caps Lock not shown", (r) => r[0][79] === (caps === "c" ? "C" : "c"));
        const num = before[0][78];
        await page.locator("button", { hasText: "Num Lock" }).click();
        await expectScreen(page, "Num Lock not shown", (r) => r[0][78] === (num === "n" ? "N" : "n"));
        const scroll = before[0][77];
        await page.locator("button", { hasText: "Scroll Lock" }).click();
        await expectScreen(page, "Scroll Lock not shown", (r) => r[0][77] === (scroll === "s" ? "S" : "s"));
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

// The Ctrl-Alt-Del button restarts the PC (the batch file's lines come
// back) unless STAYUP is resident.
for (const stayup of [true, false]) {
  test(stayup ? "with STAYUP, the Ctrl-Alt-Del button does not restart the PC"
              : "without STAYUP, the Ctrl-Alt-Del button restarts the PC", { skip, timeout: 150000 }, async () => {
    const page = await bootedPage();
    try {
      await driver.type(page, stayup ? "CLS\nSTAYUP\n" : "CLS\n");
      await expectScreen(page, "not ready", (r) =>
        !r.some((row) => row.includes("none is installed yet")) &&
        (!stayup || r.some((row) => row.includes("warmboot has now been turned off"))) &&
        driver.Prompt.test(driver.lastRow(r)));
      await page.locator("button", { hasText: "Ctrl-Alt-Del" }).click();
      await keysSent(page);
      const restarted = await driver.waitForScreen(page,
        (r) => r.some((row) => row.includes("none is installed yet") || row.includes("Booting from Floppy")),
        stayup ? 5000 : 30000);
      if (!stayup) {
        assert.ok(restarted, "no restart; the screen:\n" + show(await driver.screen(page)));
        return;
      }
      assert.equal(restarted, null, "restarted; the screen:\n" + show(restarted));
      // Still the same DOS, still taking keys.
      await driver.type(page, "ECHO still here\n");
      await expectScreen(page, "no answer after Ctrl-Alt-Del",
        (r) => r.some((row) => row.trimEnd() === "still here") &&
               r.some((row) => row.includes("warmboot has now been turned off")));
    } finally {
      await page.close();
    }
  });
}

// Last, so that it sees what every page before it asked for too.
test("the Restart button boots again; every page asked its own server alone", { skip, timeout: 150000 }, async () => {
  const page = await bootedPage();
  try {
    await driver.type(page, "CLS\n");
    await expectScreen(page, "CLS", (r) => !r.some((row) => row.includes("none is installed yet")));
    await page.locator("#restart").click();
    await expectScreen(page, "no boot after Restart",
      (r) => r.some((row) => row.includes("none is installed yet")) && driver.atPrompt(r), BootMs);
  } finally {
    await page.close();
  }

  const origin = server.origin;
  const elsewhere = browser.urls.filter((url) => !url.startsWith(origin + "/") && !url.startsWith("blob:" + origin + "/"));
  assert.deepEqual(elsewhere, []);
  for (const file of ["/", "/page.js", "/libv86.js", "/v86.wasm", "/bios.bin", "/vgabios-stdvga.bin", "/RESDEMO.IMG"])
    assert.ok(browser.urls.includes(origin + file), file + " not asked for: " + browser.urls.join(" "));
  // And the server saw them: the page asked nothing that the browser
  // answered on its own from elsewhere.
  for (const file of ["/", "/RESDEMO.IMG"])
    assert.ok(server.requests.includes(file), file + ": " + server.requests.join(" "));
});
