// What the browser tests of one file share: the web server for build/web
// and one headless Chromium, started before the file's tests and closed
// after them, and a fresh page at DOS's prompt.
import { after, before } from "node:test";

import * as driver from "../../web/driver.mjs";

export const BootMs = 60000;

// Set once the file's tests start (live bindings: read them inside tests).
export let server;
export let browser;

// Starts the server and the browser (`launchOptions` as driver.launch
// takes them) before the file's tests; `served` sees the server first.
export function serveAndLaunch(launchOptions, served = () => {}) {
  before(async () => {
    server = await driver.serve();
    served(server);
    browser = await driver.launch(launchOptions);
  });
  after(async () => {
    if (browser)
      await browser.close();
    if (server)
      await server.close();
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fresh page at DOS's prompt; closed again by the caller.
export async function pageAtPrompt(url = server.url) {
  const page = await browser.context.newPage();
  await driver.openAtPrompt({ page }, url, BootMs);
  return page;
}
