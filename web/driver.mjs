// Serves build/web on 127.0.0.1 and opens it in Debian's Chromium, headless,
// through playwright-core: for the browser tests and tools/try-it.
//
// playwright-core comes from the npm packages the web build installs
// (build/npm/node_modules); RESUTIL_NPM names that folder, and CHROMIUM
// the browser (by default /usr/bin/chromium).  No browser is downloaded.
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const WebDir = process.env.RESUTIL_WEB || path.join(here, "..", "build", "web");
const npmModules = process.env.RESUTIL_NPM || path.join(here, "..", "build", "npm", "node_modules");

const Types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".txt": "text/plain; charset=utf-8",
};

// A static server of `dir` on 127.0.0.1 (port 0: any free one).  Every
// request it answers is kept in `requests`; the files named in `hide` it
// answers with 404, as a server that lacks them.
export function serve(dir = WebDir, port = 0, { hide = [] } = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(dir, path.normalize(name === "/" ? "/index.html" : name));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile() ||
        hide.includes(path.basename(file))) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": Types[path.extname(file).toLowerCase()] || "application/octet-stream",
      "Content-Length": fs.statSync(file).size,
      "Cache-Control": "no-cache",
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        origin,
        url: origin + "/",
        requests,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(() => done()); }),
      });
    });
  });
}

// Chromium headless with a fresh profile that is removed again on close,
// with the browser's default autoplay policy (no flag lets audio start
// without a click or key).  `timezoneId` sets the browser's time zone.
// `urls` gets every address the page asks for, whichever server answers it.
export async function launch({ timezoneId } = {}) {
  const require = createRequire(path.join(npmModules, "noop.js"));
  const { chromium } = require("playwright-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "resutil-chromium-"));
  // Chromium's sandbox stays on but as root, where Chromium refuses to start
  // with it (playwright then passes --no-sandbox itself).
  const root = process.getuid && process.getuid() === 0;
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  let context;
  try {
    // launchPersistentContext passes the fresh profile as --user-data-dir.
    context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      headless: true,
      chromiumSandbox: !root,
      args,
      viewport: { width: 1280, height: 800 },
      ...(timezoneId ? { timezoneId } : {}),
      timeout: 60000,
    });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const urls = [];
  context.on("request", (request) => urls.push(request.url()));
  const page = context.pages()[0] || await context.newPage();
  return {
    context,
    page,
    urls,
    close: async () => {
      await context.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page's text screen, one 80-character string a row.
export async function screen(page) {
  return page.evaluate(() => (window.resutil ? window.resutil.screen() : []));
}

// Waits until `test(rows)` holds for the text screen; the rows then, or
// null after `timeoutMs`.
export async function waitForScreen(page, test, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const rows = await screen(page);
    if (test(rows))
      return rows;
    if (Date.now() > end)
      return null;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export const Prompt = /^[A-Z]:\\[^>]*>/;
export const atPrompt = (rows) => rows.some((row) => Prompt.test(row));
// The last row that holds anything (its index; -1 for none).
export function lastRowIndex(rows) {
  for (let i = rows.length - 1; i >= 0; i--)
    if (rows[i].trim() !== "")
      return i;
  return -1;
}
export const lastRow = (rows) => rows[lastRowIndex(rows)] || "";

// Opens the page and waits for the DOS prompt; the time from opening to
// the prompt in milliseconds, as the page measured it.
export async function openAtPrompt(browser, url, timeoutMs = 60000) {
  await browser.page.goto(url);
  const rows = await waitForScreen(browser.page, atPrompt, timeoutMs);
  if (!rows)
    throw new Error("no DOS prompt within " + timeoutMs / 1000 + " s; the screen:\n" +
                    (await screen(browser.page)).join("\n"));
  await browser.page.waitForFunction(() => window.resutil.promptAfterMs !== null);
  return browser.page.evaluate(() => window.resutil.promptAfterMs);
}

// Types `text` into DOS through the page's keyboard queue.
export async function type(page, text) {
  await page.evaluate((t) => window.resutil.type(t), text);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Keys as a person presses them: real key events into the focused element,
// each held `holdMs` and `gapMs` apart.  `keys` are playwright's key names.
export async function pressKeys(page, keys, { holdMs = 70, gapMs = 90 } = {}) {
  for (const key of keys) {
    await page.keyboard.down(key);
    await sleep(holdMs);
    await page.keyboard.up(key);
    await sleep(gapMs);
  }
}
// The characters of `text` as key presses (Shift held where the US layout
// needs it).
export async function typeKeys(page, text, timing) {
  for (const ch of text) {
    if (/[A-Z~!@#$%^&*()_+{}|:"<>?]/.test(ch)) {
      await page.keyboard.down("Shift");
      await pressKeys(page, [ch], timing);
      await page.keyboard.up("Shift");
    } else
      await pressKeys(page, [ch === " " ? "Space" : ch === "\n" ? "Enter" : ch], timing);
  }
}
