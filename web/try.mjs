// tools/try-it --browser: serves build/web on 127.0.0.1, and either waits
// for the user's browser ("serve PORT") or runs a short scripted demo in
// Chromium headless ("demo PNG"): it starts some of the programs with the
// page's buttons, prints the text screen and the boot time, and writes a
// picture of the page to PNG.
import * as driver from "./driver.mjs";

const [mode, argument] = process.argv.slice(2);

if (mode === "serve") {
  const server = await driver.serve(driver.WebDir, Number(argument || 0));
  console.log(server.url);
  const stop = async () => { await server.close(); process.exit(0); };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
} else if (mode === "demo") {
  await demo(argument);
} else {
  console.error("usage: node web/try.mjs serve [PORT] | demo PNG");
  process.exit(2);
}

async function click(page, selector) {
  await page.locator(selector).click();
  await page.waitForFunction(() => !window.resutil.typing());
}

async function demo(png) {
  const server = await driver.serve();
  const browser = await driver.launch();
  try {
    const started = Date.now();
    const bootMs = await driver.openAtPrompt(browser, server.url);
    const wallMs = Date.now() - started;
    const page = browser.page;
    // The same order as the DOSBox demo: GLOW before WALLDIAL keeps the
    // lock letters over the clock's seconds (the first installed writes
    // last on each tick).
    const steps = ["HUSHBOX", "STAYUP", "SANDGLAS 1", "GLOW c n s", "WALLDIAL"];
    await driver.type(page, "CLS\n");
    for (const command of steps)
      await click(page, `button[data-command="${command}"]`);
    await click(page, 'button[data-keys="caps"]');
    await click(page, 'button[data-keys="ctrl-alt-del"]');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const rows = await driver.screen(page);

    console.log(`The page's screen after ${steps.join(", ")}, Caps Lock and Ctrl-Alt-Del ` +
                "(which DOSBox never restarts on):");
    console.log();
    for (const row of rows.slice(0, driver.lastRowIndex(rows) + 1))
      console.log("  " + row.trimEnd());
    console.log();
    const top = rows[0];
    console.log("Row 1:");
    console.log(`  columns 57-64  ${top.slice(56, 64)}  SANDGLAS counting its minute down`);
    console.log(`  columns 73-77  ${top.slice(72, 77)}     WALLDIAL's clock, hours and minutes`);
    console.log(`  columns 78-80  ${top.slice(77, 80)}       GLOW's Scroll, Num and Caps Lock letters (Caps on: upper case)`);
    console.log();
    console.log(`From opening the page to DOS's prompt: ${(bootMs / 1000).toFixed(2)} s ` +
                `(the page's own measure; ${(wallMs / 1000).toFixed(2)} s from the driver's request)`);
    await page.screenshot({ path: png, fullPage: true });
    console.log(`The page as a picture: ${png}`);
  } finally {
    await browser.close();
    await server.close();
  }
}
