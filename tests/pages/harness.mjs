// Shared set-up for the page tests: a static server for web/, one headless
// Chromium per test file, and a fake shell bridge that records every call.
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const WEB_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };
const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

const CLOCK_START = Date.UTC(2024, 4, 17, 9, 0);

function serveWeb() {
  const server = http.createServer(async (req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(WEB_ROOT, path.normalize(urlPath));
    if (!file.startsWith(WEB_ROOT + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await fs.readFile(file);
      res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Runs in the page before its scripts. Answers come from window.__RUVO_FAKE__.answers:
// per command one descriptor or a list used in order (the last one repeats):
//   {value: x}          resolve with x (default: null)
//   {reject: "text"}    reject with the text
//   {bytes: [..]}       resolve with these raw bytes
//   {defer: true}       stay pending until __RUVO_FAKE__.settle(command, descriptor)
//   {png: {width, height, colour, stripes}}  resolve with the bytes of a PNG of one
//                      colour, or of 1-pixel black and white columns when `stripes`
function installFakeBridge(answers) {
  const fake = { calls: [], answers, listeners: {}, deferred: {} };
  const pngBytes = async ({ width, height, colour, stripes }) => {
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = stripes ? "#ffffff" : colour ?? "#336699";
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = "#000000";
    for (let x = 0; stripes && x < width; x += 2) ctx.fillRect(x, 0, 1, height);
    return (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer();
  };
  const answer = async (d) => {
    if (d.reject !== undefined) throw d.reject;
    if (d.png) return pngBytes(d.png);
    if (d.bytes) return new Uint8Array(d.bytes).buffer;
    return d.value ?? null;
  };
  const next = (command) => {
    const a = fake.answers[command];
    if (Array.isArray(a)) return a.length > 1 ? a.shift() : a[0] ?? {};
    return a ?? {};
  };
  fake.settle = (command, descriptor) => {
    const pending = fake.deferred[command]?.shift();
    if (pending) answer(descriptor).then(pending.resolve, pending.reject);
  };
  fake.emit = (event, payload) => {
    for (const cb of fake.listeners[event] ?? []) cb(payload);
  };
  window.__RUVO_FAKE__ = fake;
  window.__RUVO__ = {
    invoke(command, args) {
      const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      fake.calls.push({ command, args: bytes ? { byteLength: args.byteLength } : structuredClone(args), raw: bytes ? args : null });
      const d = next(command);
      if (d.defer) return new Promise((resolve, reject) => (fake.deferred[command] ??= []).push({ resolve, reject }));
      return answer(d);
    },
    listen(event, callback) {
      (fake.listeners[event] ??= []).push(callback);
      return Promise.resolve(() => {
        fake.listeners[event] = fake.listeners[event].filter((c) => c !== callback);
      });
    },
  };
}

export async function startHarness() {
  const server = await serveWeb();
  // launch() gives the browser a fresh temporary profile and removes it on close.
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS, headless: true });
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    // A fresh page in its own context (own local storage); `bridge: false`
    // opens it as a plain browser would, without the shell.
    // `clock: true` installs a paused fake clock before the page loads (page.clock.runFor).
    async open(page, { answers = {}, bridge = true, viewport, colorScheme = "light", clock = false } = {}) {
      const context = await browser.newContext({ viewport: viewport ?? { width: 400, height: 600 }, colorScheme });
      context.setDefaultTimeout(10000);
      const p = await context.newPage();
      if (clock) {
        // Paused: page time moves only by page.clock.runFor, however slow the machine.
        await p.clock.install({ time: CLOCK_START });
        await p.clock.pauseAt(CLOCK_START + 1000);
      }
      const errors = [];
      p.on("pageerror", (e) => errors.push(e));
      p.pageErrors = errors;
      // Nothing leaves 127.0.0.1.
      await context.route((url) => url.origin !== base, (r) => r.abort());
      if (bridge) await p.addInitScript(installFakeBridge, answers);
      await p.goto(`${base}/${page}`);
      return p;
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// The calls the page made so far, optionally of one command.
export async function calls(page, command) {
  const all = await page.evaluate(() => window.__RUVO_FAKE__.calls.map(({ command, args }) => ({ command, args })));
  return command ? all.filter((c) => c.command === command) : all;
}

export async function emit(page, event, payload) {
  await page.evaluate(([e, p]) => window.__RUVO_FAKE__.emit(e, p), [event, payload]);
}

export async function setAnswer(page, command, descriptor) {
  await page.evaluate(([c, d]) => { window.__RUVO_FAKE__.answers[c] = d; }, [command, descriptor]);
}

export async function settle(page, command, descriptor = {}) {
  await page.evaluate(([c, d]) => window.__RUVO_FAKE__.settle(c, d), [command, descriptor]);
}

// Waits until `fn` stops throwing (an assertion that the page catches up with).
export async function eventually(fn, { timeout = 5000, interval = 20 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await fn();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, interval));
    }
  }
}

// Where an element stands in the window (first scrolled to, unless `scroll`
// is false): `seen` when its whole box is inside the window and nothing covers
// its centre (a clipping scroll area or another element would), `cut` when its
// text overflows its box.
export async function placeInWindow(page, selector, { scroll = true } = {}) {
  if (scroll) await page.locator(selector).scrollIntoViewIfNeeded();
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
    return { seen: inside && hit !== null && el.contains(hit), cut: el.scrollWidth > el.clientWidth };
  }, selector);
}
