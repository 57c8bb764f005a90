// Whole-page figures of the TV's web remote in headless Chromium against the real TV on loopback:
// bytes of the first load, time until the page can be used, and the settings pushes of one slider drag.
//
// usage: bench/web_remote/measure.sh   (runs this in a network namespace of its own)
import path from "node:path";
import { api, launchBrowser, origin, phone, repoRoot, shownCode, startTv, until } from "../../tests/node/web_remote_support.mjs";

const runs = Number(process.env.RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The moment the page first shows a usable screen, seen from inside the page.
const watchReady = () => {
  const root = () => document.getElementById("app");
  new MutationObserver((_, observer) => {
    const screen = root()?.dataset.screen;
    if (screen && screen !== "loading") {
      window.__readyAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-screen"] });
};

async function load(browser, { cold }) {
  const page = await browser.newPage();
  await page.setViewport(phone);
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  if (cold) await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  let bytes = 0;
  let requests = 0;
  cdp.on("Network.loadingFinished", (event) => { bytes += event.encodedDataLength; requests += 1; });
  await page.evaluateOnNewDocument(watchReady);
  await page.goto(`${origin}/`, { waitUntil: "load" });
  await page.waitForFunction(() => window.__readyAt !== undefined);
  const readyMs = await page.evaluate(() => window.__readyAt);
  await page.waitForNetworkIdle({ idleTime: 200 });
  await page.close();
  return { bytes, requests, readyMs };
}

const tv = await startTv(process.argv[2] || path.join(repoRoot, "build", "bin", "kelmor_tv_app"));
const { browser, close } = await launchBrowser();
try {
  const cold = [];
  const warm = [];
  for (let i = 0; i < runs; i++) {
    cold.push(await load(browser, { cold: true }));
    warm.push(await load(browser, { cold: false }));
  }
  const report = (name, list) => console.log(
    `${name}: ${median(list.map((r) => r.bytes))} bytes in ${median(list.map((r) => r.requests))} requests, ` +
    `usable after ${median(list.map((r) => r.readyMs)).toFixed(0)} ms (median of ${list.length}; ` +
    `slowest ${Math.max(...list.map((r) => r.readyMs)).toFixed(0)} ms)`);
  report("first load (cache off)", cold);
  report("reload (revalidated)", warm);

  // One drag: pair, open the appearance tab and move the header height slider for about 1.5 s.
  const page = await browser.newPage();
  await page.setViewport(phone);
  await page.goto(`${origin}/`);
  const texts = (await api("GET", "/texts/uz.json")).data.texts;
  await page.waitForSelector("#pairing-code");
  await page.type("#pairing-code", await until(() => shownCode(tv), "the pairing code"));
  await page.locator(`::-p-aria([role="button"][name="${texts.pairingConnect}"])`).click();
  await page.waitForFunction(() => document.getElementById("app").dataset.screen === "connection");
  await page.locator(`::-p-aria([role="tab"][name="${texts.tabAppearance}"])`).click();
  const posts = [];
  page.on("request", (request) => {
    if (request.method() === "POST" && new URL(request.url()).pathname === "/api/settings") posts.push(Date.now());
  });
  const box = await (await page.$("#c-headerHeight")).boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 10, y);
  await page.mouse.down();
  const moves = 30;
  const started = Date.now();
  for (let i = 1; i <= moves; i++) {
    await page.mouse.move(box.x + 10 + (box.width - 20) * (i / moves), y);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await page.mouse.up();
  const released = Date.now();
  await new Promise((resolve) => setTimeout(resolve, 1500));
  console.log(`slider drag: ${moves} moves over ${released - started} ms -> ${posts.length} POST /api/settings` +
    (posts.length ? `, the first ${posts[0] - released} ms after release` : ""));
  await page.close();
} finally {
  await close();
  await tv.stop();
}
