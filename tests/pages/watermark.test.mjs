import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { startHarness, calls, setAnswer, eventually, placeInWindow } from "./harness.mjs";
import { makeView } from "./fixtures.mjs";

const MAX_LOGO_FILE = 2_097_152;

let h;
let logo200x100; // PNG bytes
let tmp; // big files go to the browser by path: quicker than through the protocol
before(async () => {
  h = await startHarness();
  tmp = await fs.mkdtemp(path.join(os.tmpdir(), "ruvo-logo-"));
  const page = await h.open("index.html", { bridge: false });
  logo200x100 = Buffer.from(await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(200, 100);
    canvas.getContext("2d").fillRect(0, 0, 200, 100);
    return [...new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer())];
  }));
  await page.context().close();
});
after(async () => {
  await h.close();
  await fs.rm(tmp, { recursive: true, force: true });
});

// A PNG file on disk padded to `size` bytes (bytes after the end of a PNG are ignored by decoders).
async function paddedPng(size) {
  const file = path.join(tmp, `logo-${size}.png`);
  await fs.writeFile(file, Buffer.concat([logo200x100, Buffer.alloc(size - logo200x100.length)]));
  return file;
}

async function openPanel(answers = {}, options = {}) {
  const page = await h.open("index.html", {
    answers: { get_view: { value: makeView() }, get_watermark: { value: { text: "", logo: null } }, ...answers },
    ...options,
  });
  await page.click("#toggle-watermark");
  await page.waitForSelector("#watermark-empty:visible, #watermark-preview:visible");
  return page;
}

const saves = async (page) => (await calls(page, "set_watermark")).map((c) => c.args);
const problem = (page) => page.locator("#watermark-problem");
const chooseFile = (page, file) => page.setInputFiles("#watermark-file", file);
const pngFile = (buffer = logo200x100, name = "logo.png") => ({ name, mimeType: "image/png", buffer });

// The size of a saved stamp (base64 PNG), and the measured width of a text in the stamp font.
async function stampSize(page, base64) {
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    return [bitmap.width, bitmap.height];
  }, base64);
}

function textWidth(page, text) {
  return page.evaluate((t) => {
    const ctx = document.createElement("canvas").getContext("2d");
    ctx.font = '600 64px system-ui, -apple-system, "Segoe UI", sans-serif';
    return Math.ceil(ctx.measureText(t).width);
  }, text);
}

describe("watermark panel", () => {
  test("the toggle opens and closes the panel", async () => {
    const page = await openPanel();
    assert.equal(await page.locator("#toggle-watermark").textContent(), "Hide my watermark");
    assert.equal(await page.getAttribute("#toggle-watermark", "aria-expanded"), "true");
    await page.click("#toggle-watermark");
    assert.equal(await page.locator("#watermark").isVisible(), false);
    assert.equal(await page.locator("#toggle-watermark").textContent(), "My watermark");
  });

  test("load fills the field and the logo and draws the preview without saving", async () => {
    const logo = `data:image/png;base64,${logo200x100.toString("base64")}`;
    const page = await openPanel({ get_watermark: { value: { text: "Ruvo Inc", logo } } });
    await page.waitForSelector("#watermark-preview", { state: "visible" });
    assert.equal(await page.inputValue("#watermark-text"), "Ruvo Inc");
    assert.equal(await page.locator("#watermark-choose-logo").textContent(), "Change logo…");
    assert.equal(await page.locator("#watermark-remove-logo").isVisible(), true);
    assert.equal(await page.locator("#watermark-empty").isVisible(), false);
    await page.waitForTimeout(400);
    assert.deepEqual(await saves(page), []);
  });

  test("a rejected load or an unreadable stored logo leaves an empty, usable panel", async () => {
    for (const answer of [{ reject: "no data directory" }, { value: { text: "", logo: "data:image/png;base64,AAAA" } }]) {
      const page = await openPanel({ get_watermark: answer });
      assert.equal(await page.locator("#watermark-empty").isVisible(), true);
      assert.equal(await page.locator("#watermark-remove-logo").isVisible(), false);
      assert.equal(await page.locator("#watermark-choose-logo").textContent(), "Choose a logo…");
      await page.fill("#watermark-text", "x");
      await eventually(async () => assert.equal((await saves(page)).length, 1));
      assert.equal((await saves(page))[0].logo, null);
      await page.context().close();
    }
  });

  test("typing five characters quickly saves once, 350 ms after the last, with a w + 28 × 124 stamp", async () => {
    const page = await openPanel({}, { clock: true });
    await page.locator("#watermark-text").pressSequentially("Hello");
    assert.equal(await page.locator("#watermark-preview").isVisible(), true, "the preview follows at once");
    await page.clock.runFor(349);
    assert.deepEqual(await saves(page), []);
    await page.clock.runFor(2);
    await eventually(async () => assert.equal((await saves(page)).length, 1));
    const [save] = await saves(page);
    assert.equal(save.text, "Hello");
    assert.equal(save.logo, null);
    assert.deepEqual(await stampSize(page, save.stamp), [(await textWidth(page, "Hello")) + 28, 124]);
  });

  test("a text of spaces has no stamp: the preview hides and the save sends the spaces and two nulls", async () => {
    const page = await openPanel();
    await page.fill("#watermark-text", "   ");
    await eventually(async () => assert.deepEqual(await saves(page), [{ text: "   ", logo: null, stamp: null }]));
    assert.equal(await page.locator("#watermark-preview").isVisible(), false);
    assert.equal(await page.locator("#watermark-empty").isVisible(), true);
  });

  test("a logo saves at once; with text the text follows the logo", async () => {
    const page = await openPanel();
    await chooseFile(page, pngFile());
    await eventually(async () => assert.equal((await saves(page)).length, 1));
    const [first] = await saves(page);
    assert.ok(first.logo.startsWith("data:image/png;base64,"));
    assert.equal(first.text, "");
    assert.deepEqual(await stampSize(page, first.stamp), [220, 124]); // 192 × 96 logo + 28
    assert.equal(await page.locator("#watermark-choose-logo").textContent(), "Change logo…");
    await page.fill("#watermark-text", " Ruvo ");
    await eventually(async () => assert.equal((await saves(page)).length, 2));
    const second = (await saves(page))[1];
    assert.equal(second.text, " Ruvo ");
    assert.equal(second.logo, first.logo);
    assert.deepEqual(await stampSize(page, second.stamp), [232 + (await textWidth(page, "Ruvo")) + 14, 124]);
  });

  test("refused files keep the previous logo and save nothing", async () => {
    const big = await paddedPng(MAX_LOGO_FILE + 1);
    const cases = [
      [{ name: "a.gif", mimeType: "image/gif", buffer: logo200x100 }, "Please choose a PNG or JPEG picture."],
      [big, "That file is too large. Please use one under 2 MB."],
      [pngFile(Buffer.from("not a picture at all")), "That picture could not be read."],
    ];
    const page = await openPanel();
    await chooseFile(page, pngFile());
    await eventually(async () => assert.equal((await saves(page)).length, 1));
    for (const [file, text] of cases) {
      await chooseFile(page, file);
      await eventually(async () => assert.equal(await problem(page).textContent(), text));
      assert.equal(await problem(page).isVisible(), true);
    }
    assert.equal((await saves(page)).length, 1);
    assert.equal(await page.locator("#watermark-remove-logo").isVisible(), true);
  });

  test("a refused file's problem is scrolled into the window at the smallest and the default size", async () => {
    const big = await paddedPng(MAX_LOGO_FILE + 1);
    for (const viewport of [{ width: 360, height: 440 }, { width: 400, height: 600 }]) {
      const page = await openPanel({}, { viewport });
      await page.click("#toggle-shortcuts"); // the shortcut panel above it is open too
      await page.evaluate(() => window.scrollTo(0, 0)); // and the user looks at the top
      await chooseFile(page, big);
      await eventually(async () => assert.equal(await problem(page).isVisible(), true));
      assert.deepEqual(await placeInWindow(page, "#watermark-problem", { scroll: false }), { seen: true, cut: false }, viewport.width);
      await page.context().close();
    }
  });

  test("a logo file of exactly 2 MiB is accepted; the same file chosen twice is read twice", async () => {
    const exact = await paddedPng(MAX_LOGO_FILE);
    const page = await openPanel();
    const slow = { timeout: 20000 }; // 2 MiB read, decoded and saved as a data URL
    await chooseFile(page, exact);
    await eventually(async () => assert.equal((await saves(page)).length, 1), slow);
    await chooseFile(page, exact);
    await eventually(async () => assert.equal((await saves(page)).length, 2), slow);
    assert.equal(await problem(page).isVisible(), false);
  });

  test("removing the logo while a text save is pending saves twice", async () => {
    const page = await openPanel({}, { clock: true });
    await chooseFile(page, pngFile());
    await eventually(async () => assert.equal((await saves(page)).length, 1));
    await page.locator("#watermark-text").pressSequentially("Ab");
    await page.click("#watermark-remove-logo");
    await eventually(async () => assert.equal((await saves(page)).length, 2));
    assert.deepEqual((await saves(page))[1].logo, null);
    assert.equal(await page.locator("#watermark-remove-logo").isVisible(), false);
    await page.clock.runFor(400);
    await eventually(async () => assert.equal((await saves(page)).length, 3));
    assert.deepEqual([(await saves(page))[2].text, (await saves(page))[2].logo], ["Ab", null]);
  });

  test("a rejected save shows its text until the next save succeeds", async () => {
    const text = "Saved on this computer, but not with your account: please sign in again.";
    const page = await openPanel({ set_watermark: [{ reject: text }, {}] });
    await page.fill("#watermark-text", "a");
    await problem(page).waitFor({ state: "visible" });
    assert.equal(await problem(page).textContent(), text);
    assert.equal(await problem(page).getAttribute("role"), "alert");
    assert.equal(await page.inputValue("#watermark-text"), "a");
    await page.fill("#watermark-text", "ab");
    await problem(page).waitFor({ state: "hidden" });
  });

  test("stamp layout and preview scale", async () => {
    const page = await h.open("index.html", { bridge: false });
    const r = await page.evaluate(async () => {
      const s = await import("./main/stamp.js");
      return {
        text: s.stampLayout(100, null),
        logo: s.stampLayout(0, { width: 200, height: 100 }),
        both: s.stampLayout(50, { width: 200, height: 100 }),
        wide: s.stampLayout(0, { width: 1000, height: 100 }).logo,
        none: s.stampLayout(0, null),
        flat: s.stampLayout(0, { width: 10, height: 0 }),
        smallScale: s.previewScale({ width: 60, height: 124 }),
        wideScale: s.previewScale({ width: 2000, height: 124 }),
      };
    });
    assert.deepEqual(r.text, { width: 128, height: 124, logo: null, text: { x: 14, y: 62 } });
    assert.deepEqual(r.logo, { width: 220, height: 124, logo: { x: 14, y: 14, width: 192, height: 96 }, text: null });
    assert.deepEqual(r.both.text, { x: 232, y: 62 });
    assert.equal(r.both.width, 232 + 50 + 14);
    assert.deepEqual(r.wide, { x: 14, y: 38, width: 480, height: 48 });
    assert.equal(r.none, null);
    assert.equal(r.flat, null);
    assert.equal(r.smallScale, 0.5);
    assert.equal(r.wideScale, 616 / 2000);
  });
});
