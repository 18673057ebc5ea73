// The web page's benchmark (figures printed, nothing timed against a
// limit): the page's size, the time to DOS's prompt in a fresh browser
// profile and on a reload, and the CPU the whole browser (every process
// it started) takes while DOS waits at its prompt, alone and with the
// three clock programs resident (SANDGLAS counting down, NAGBELLS with its
// display and WALLDIAL).
import fs from "node:fs";
import path from "node:path";

import * as driver from "../../web/driver.mjs";

const WindowS = Number(process.env.IDLE_WINDOW_S || 20);
const ClockTicks = 100;   // Linux's USER_HZ: /proc's CPU times count these

// CPU seconds used so far by every process below this one (the browser's).
function browserCpuSeconds() {
  const parent = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry))
      continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parent.set(Number(entry), Number(fields[1]));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) {
        total += t;
        break;
      }
    }
  }
  return total / ClockTicks;
}

async function idleShare() {
  const before = browserCpuSeconds();
  const start = Date.now();
  await new Promise((resolve) => setTimeout(resolve, WindowS * 1000));
  return (browserCpuSeconds() - before) / ((Date.now() - start) / 1000);
}

const percent = (share) => (share * 100).toFixed(1) + " %";
const files = fs.readdirSync(driver.WebDir);
const bytes = (list) => list.reduce((sum, f) => sum + fs.statSync(path.join(driver.WebDir, f)).size, 0);

const server = await driver.serve();
const browser = await driver.launch();
try {
  const page = browser.page;
  const fresh = await driver.openAtPrompt(browser, server.url);
  const loaded = [...new Set(server.requests.map((url) => url.replace(/^\/$/, "/index.html").slice(1)))]
    .filter((f) => files.includes(f));
  await page.reload();
  await driver.waitForScreen(page, driver.atPrompt, 60000);
  await page.waitForFunction(() => window.resutil.promptAfterMs !== null);
  const warm = await page.evaluate(() => window.resutil.promptAfterMs);

  console.log(`The page's folder: ${files.length} files, ${bytes(files)} bytes; ` +
              `loaded to the prompt: ${loaded.length} files, ${bytes(loaded)} bytes`);
  console.log(`Time to DOS's prompt: ${(fresh / 1000).toFixed(2)} s fresh, ${(warm / 1000).toFixed(2)} s on a reload`);

  const alone = await idleShare();
  console.log(`CPU while DOS waits at its prompt: ${percent(alone)} of one core (${WindowS} s)`);
  await driver.type(page, "SANDGLAS 10\nNAGBELLS 10 /d\nWALLDIAL\n");
  await page.waitForFunction(() => !window.resutil.typing());
  await driver.waitForScreen(page, (rows) => rows.filter((r) => r.includes("has now been installed")).length >= 3, 10000);
  const clocks = await idleShare();
  console.log(`CPU with SANDGLAS, NAGBELLS /d and WALLDIAL resident: ${percent(clocks)} of one core (${WindowS} s)`);
} finally {
  await browser.close();
  await server.close();
}
