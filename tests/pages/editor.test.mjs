import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, calls, setAnswer, eventually } from "./harness.mjs";
import { edgeContrasts, lowContrastTexts } from "./contrast.mjs";

const VIEWPORT = { width: 1100, height: 760 };
const NO_STAMP = "Set up your watermark first: in the Davodo Ruvo window, click My watermark.";

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h.close(); });

async function openEditor({ width = 800, height = 500, stripes = false, stamp = { width: 300, height: 124, colour: "#00ff00" }, answers = {}, colorScheme = "light" } = {}) {
  const page = await h.open("editor.html", {
    viewport: VIEWPORT,
    colorScheme,
    answers: {
      editor_picture: { png: { width, height, colour: "#336699", stripes } },
      watermark_stamp: stamp ? { png: stamp } : { reject: "No watermark has been set up yet." },
      ...answers,
    },
  });
  await page.waitForFunction(() => window.ruvoEditor);
  return page;
}

const steps = (page) => page.evaluate(() => structuredClone(window.ruvoEditor.steps));
const view = (page) => page.evaluate(() => window.ruvoEditor.view);

// The screen position of a picture point.
async function screen(page, p) {
  const box = await page.locator(".stage canvas").boundingBox();
  const v = await view(page);
  return { x: box.x + ((p.x - v.x) * box.width) / v.width, y: box.y + ((p.y - v.y) * box.height) / v.height };
}

async function drag(page, from, to) {
  const a = await screen(page, from);
  const b = await screen(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2);
  await page.mouse.move(b.x, b.y);
  await page.mouse.up();
}

// How much of a pure green stamp lies over the picture's #336699, from a pixel's green.
const greenShare = (px) => Math.round(((px[1] - 0x66) / (255 - 0x66)) * 100) / 100;

const tool = (page, id) => page.click(`[data-tool="${id}"]`);
const problem = (page) => page.locator(".problem");

// Clicks Done and decodes the PNG that editor_done received: its size and some pixels.
async function exported(page, points = []) {
  const before = (await calls(page, "editor_done")).length;
  await page.click(".done");
  await eventually(async () => assert.equal((await calls(page, "editor_done")).length, before + 1));
  return page.evaluate(async (pts) => {
    const call = window.__RUVO_FAKE__.calls.filter((c) => c.command === "editor_done").at(-1);
    const bitmap = await createImageBitmap(new Blob([call.raw], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    const pixel = ({ x, y }) => [...ctx.getImageData(x, y, 1, 1).data];
    return { width: bitmap.width, height: bitmap.height, pixels: pts.map(pixel), isRaw: call.raw instanceof Uint8Array };
  }, points);
}

describe("editor: loading", () => {
  test("a rejected picture replaces the whole page with its text", async () => {
    const page = await h.open("editor.html", { answers: { editor_picture: { reject: "There is no capture to annotate." } } });
    await page.waitForSelector(".load-error");
    assert.equal(await page.locator("#editor").innerText(), "There is no capture to annotate.");
    assert.equal(await page.locator("canvas").count(), 0);
    assert.equal(await page.title(), "Annotate – Davodo Ruvo");
  });

  test("bytes that are no PNG are an error too", async () => {
    const page = await h.open("editor.html", { answers: { editor_picture: { bytes: [1, 2, 3] } } });
    await page.waitForSelector(".load-error");
    assert.equal(await page.locator(".toolbar").count(), 0);
    assert.notEqual((await page.locator(".load-error").innerText()).trim(), "");
  });

  test("picture first, then the stamp; the canvas shows the picture at its size", async () => {
    const page = await openEditor({ width: 640, height: 400 });
    assert.deepEqual((await calls(page)).map((c) => c.command), ["editor_picture", "watermark_stamp"]);
    assert.deepEqual(await page.evaluate(() => [document.querySelector("canvas").width, document.querySelector("canvas").height]), [640, 400]);
    assert.equal(await page.locator("#editor").getAttribute("class"), "ruvo-editor");
    assert.equal(await page.locator('[data-tool="arrow"]').getAttribute("aria-checked"), "true");
    assert.equal(await page.locator('.swatch[title="#e6336e"]').getAttribute("aria-checked"), "true");
    assert.equal(await page.locator(".undo").isDisabled(), true);
  });

  test("a large picture is shrunk to fit the stage, never enlarged", async () => {
    const big = await openEditor({ width: 3000, height: 2000 });
    const box = await big.locator(".stage canvas").boundingBox();
    assert.ok(box.width <= VIEWPORT.width - 40 && box.height <= VIEWPORT.height - 40, JSON.stringify(box));
    assert.ok(Math.abs(box.width / box.height - 1.5) < 0.01);
    const small = await openEditor({ width: 300, height: 200 });
    const smallBox = await small.locator(".stage canvas").boundingBox();
    assert.deepEqual([smallBox.width, smallBox.height], [300, 200]);
  });
});

describe("editor: shapes and steps", () => {
  test("stroke width and text size follow the picture's shorter side", async () => {
    for (const [width, height, stroke] of [[1440, 900, 6], [300, 200, 3], [3000, 2000, 10]]) {
      const page = await openEditor({ width, height });
      await drag(page, { x: 10, y: 10 }, { x: 150, y: 150 });
      await tool(page, "text");
      const p = await screen(page, { x: 40, y: 100 });
      await page.mouse.click(p.x, p.y);
      await page.keyboard.type("Hi");
      await page.keyboard.press("Enter");
      const [arrow, text] = await steps(page);
      assert.equal(arrow.shape.width, stroke, `${width} × ${height}`);
      assert.equal(text.shape.size, 7 * stroke, `${width} × ${height}`);
      await page.context().close();
    }
  });

  test("too-small drags add nothing; a box past the edge is clamped to the picture", async () => {
    const page = await openEditor({ width: 800, height: 500 }); // stroke width 3
    await drag(page, { x: 100, y: 100 }, { x: 105, y: 100 }); // arrow shorter than 6
    await tool(page, "box");
    await drag(page, { x: 100, y: 100 }, { x: 103, y: 200 }); // 3 wide
    await tool(page, "blur");
    await drag(page, { x: 100, y: 100 }, { x: 300, y: 102 }); // 2 high
    assert.deepEqual(await steps(page), []);
    await tool(page, "box");
    await drag(page, { x: 700, y: 400 }, { x: 900, y: 700 });
    const out = await exported(page, [{ x: 799, y: 450 }, { x: 750, y: 499 }]);
    const [step] = await steps(page);
    assert.equal(step.shape.kind, "box");
    // The frame's right and bottom edges lie on the picture's edges, so they are visible.
    assert.deepEqual(out.pixels.map((px) => px.slice(0, 3)), [[230, 51, 110], [230, 51, 110]]);
  });

  test("trims nest; Undo restores the first trim's view; the export has the view's size", async () => {
    const page = await openEditor({ width: 800, height: 500 });
    await tool(page, "crop");
    await drag(page, { x: 100, y: 50 }, { x: 500, y: 350 });
    assert.deepEqual(await view(page), { x: 100, y: 50, width: 400, height: 300 });
    await drag(page, { x: 300, y: 200 }, { x: 50, y: 20 }); // ends outside the view: clamped to it
    assert.deepEqual(await view(page), { x: 100, y: 50, width: 200, height: 150 });
    const out = await exported(page);
    assert.deepEqual([out.width, out.height, out.isRaw], [200, 150, true]);
    await page.click(".undo");
    assert.deepEqual(await view(page), { x: 100, y: 50, width: 400, height: 300 });
    assert.deepEqual(await page.evaluate(() => [document.querySelector("canvas").width, document.querySelector("canvas").height]), [400, 300]);
    await page.keyboard.press("Control+Z");
    assert.deepEqual(await view(page), { x: 0, y: 0, width: 800, height: 500 });
    assert.equal(await page.locator(".undo").isDisabled(), true);
  });

  test("a blur pixelates what was drawn before it, not what comes after", async () => {
    // Columns of single black and white pixels: a blur turns them into flat grey blocks.
    const page = await openEditor({ width: 400, height: 300, stripes: true });
    const probe = [{ x: 120, y: 150 }, { x: 121, y: 150 }, { x: 200, y: 150 }];
    // Blur first, then an arrow across it: the arrow stays sharp.
    await tool(page, "blur");
    await drag(page, { x: 100, y: 100 }, { x: 300, y: 200 });
    await tool(page, "arrow");
    await drag(page, { x: 150, y: 150 }, { x: 290, y: 150 });
    let out = await exported(page, probe);
    assert.deepEqual(out.pixels[0], out.pixels[1], "neighbouring columns became one block");
    assert.deepEqual(out.pixels[2].slice(0, 3), [230, 51, 110], "the later arrow is sharp");
    // The other order: the blur pixelates the arrow too.
    await page.keyboard.press("Control+Z");
    await page.keyboard.press("Control+Z");
    await drag(page, { x: 150, y: 150 }, { x: 290, y: 150 });
    await tool(page, "blur");
    await drag(page, { x: 100, y: 100 }, { x: 300, y: 200 });
    out = await exported(page, probe);
    assert.notDeepEqual(out.pixels[2].slice(0, 3), [230, 51, 110]);
  });

  test("text: Enter commits, an empty input adds nothing, Escape discards, Done includes typing", async () => {
    const page = await openEditor();
    await tool(page, "text");
    const click = async (x, y) => { const p = await screen(page, { x, y }); await page.mouse.click(p.x, p.y); };
    await click(50, 50);
    await page.keyboard.press("Enter");
    await click(50, 50);
    await page.keyboard.type("gone");
    await page.keyboard.press("Escape");
    assert.deepEqual(await steps(page), []);
    await click(60, 70);
    await page.click('.swatch[title="#ffd60a"]'); // applies to the text being typed
    await page.keyboard.type("  kept  ");
    await page.keyboard.press("Enter");
    await click(200, 200);
    await page.keyboard.type("typed at Done");
    await exported(page);
    const texts = (await steps(page)).map((s) => [s.shape.text, s.shape.colour, Math.round(s.shape.at.x), Math.round(s.shape.at.y)]);
    assert.deepEqual(texts, [["kept", "#ffd60a", 60, 70], ["typed at Done", "#ffd60a", 200, 200]]);
  });

  test("Undo while typing discards the typing only; Escape abandons a drag", async () => {
    const page = await openEditor();
    await drag(page, { x: 10, y: 10 }, { x: 200, y: 200 });
    await tool(page, "text");
    const p = await screen(page, { x: 300, y: 300 });
    await page.mouse.click(p.x, p.y);
    await page.keyboard.type("abc");
    await page.click(".undo");
    assert.equal((await steps(page)).length, 1);
    assert.equal(await page.locator(".text-entry").isVisible(), false);
    await tool(page, "box");
    const a = await screen(page, { x: 300, y: 300 });
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + 100, a.y + 80);
    await page.keyboard.press("Escape");
    await page.mouse.up();
    assert.equal((await steps(page)).length, 1);
  });

  test("the text input grows with its text up to the canvas's right edge", async () => {
    const page = await openEditor();
    await tool(page, "text");
    const p = await screen(page, { x: 100, y: 100 });
    await page.mouse.click(p.x, p.y);
    const input = page.locator(".text-entry");
    // How wide the input is, how much of its text is out of sight, and where it ends.
    const shape = () => input.evaluate((el) => ({
      width: el.getBoundingClientRect().width,
      right: el.getBoundingClientRect().right,
      hidden: el.scrollWidth - el.clientWidth,
    }));
    const box = await page.locator(".stage canvas").boundingBox();
    const canvasRight = box.x + box.width;
    await page.keyboard.type("Hi");
    const short = await shape();
    assert.equal(Math.round(short.width), 80, "a short text keeps the smallest width");
    await page.keyboard.type(" there, you");
    const longer = await shape();
    assert.ok(longer.width > 150, `the input grew: ${longer.width}`);
    assert.ok(longer.hidden <= 0, `none of the text scrolled away: ${JSON.stringify(longer)}`);
    assert.ok(longer.right <= canvasRight + 0.5);
    await page.keyboard.type(" and then very much more text than the picture has room for");
    const widest = await shape();
    assert.ok(Math.abs(widest.right - canvasRight) <= 1, `it stops at the canvas edge: ${widest.right} vs ${canvasRight}`);
    await page.keyboard.press("Enter");
    assert.equal((await steps(page))[0].shape.text.startsWith("Hi there"), true);
  });
});

describe("editor: watermark", () => {
  test("without a stamp the tool is refused with a hint", async () => {
    const page = await openEditor({ stamp: null });
    await tool(page, "watermark");
    assert.equal(await problem(page).innerText(), NO_STAMP);
    assert.equal(await page.locator('[data-tool="watermark"]').getAttribute("aria-checked"), "false");
    assert.equal(await page.locator(".watermark-bar").isVisible(), false);
  });

  test("first choice places it bottom right at 0.85; Repeated tiles at 0.2; Undo removes it", async () => {
    // A green stamp of 300 × 124 on an 800 × 500 blue picture: height 25, width 60, margin 13.
    const page = await openEditor({ width: 800, height: 500 });
    await tool(page, "watermark");
    assert.deepEqual(await steps(page), [{ kind: "watermark", place: "bottom-right" }]);
    assert.equal(await page.locator('[data-place="bottom-right"]').getAttribute("aria-pressed"), "true");
    let out = await exported(page, [{ x: 800 - 13 - 30, y: 500 - 13 - 12 }, { x: 400, y: 250 }]);
    const [stamped, plain] = out.pixels;
    assert.equal(greenShare(stamped), 0.85);
    assert.deepEqual(plain.slice(0, 3), [0x33, 0x66, 0x99]);

    await page.click('[data-place="repeated"]');
    // Step 116 across, 75 down. Row 0 starts at x 13, y 13; row 1 (y 88) starts
    // half a step further left, at x −45, so its copies cover −45…15 and 71…131.
    out = await exported(page, [{ x: 20, y: 20 }, { x: 10, y: 95 }, { x: 60, y: 95 }, { x: 140, y: 20 }]);
    assert.deepEqual(out.pixels.map(greenShare), [0.2, 0.2, 0, 0.2]);

    await page.click(".undo");
    assert.deepEqual(await steps(page), []);
    assert.equal(await page.locator(".remove-watermark").isDisabled(), true);
  });

  test("a named place is remembered for the next editor; a dragged place is not", async () => {
    const page = await openEditor();
    await tool(page, "watermark");
    await page.click('[data-place="top-left"]');
    await drag(page, { x: 400, y: 250 }, { x: 790, y: 10 });
    const [step] = await steps(page);
    assert.deepEqual([Math.round(step.place.x), Math.round(step.place.y)], [790, 10]);
    // Centred under the pointer but kept inside the view: 740…800 × 0…25, not 760…820.
    const out = await exported(page, [{ x: 745, y: 12 }]);
    assert.equal(greenShare(out.pixels[0]), 0.85, "the stamp sits in the top-right corner");
    const next = await page.context().newPage();
    await next.addInitScript(() => {
      window.__RUVO__ = {
        invoke: async (c) => {
          const canvas = new OffscreenCanvas(c === "editor_picture" ? 800 : 300, c === "editor_picture" ? 500 : 124);
          canvas.getContext("2d").fillRect(0, 0, 10, 10);
          return (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer();
        },
        listen: async () => () => {},
      };
    });
    await next.goto(`${h.base}/editor.html`);
    await next.waitForFunction(() => window.ruvoEditor);
    await next.click('[data-tool="watermark"]');
    assert.deepEqual(await next.evaluate(() => structuredClone(window.ruvoEditor.steps)), [{ kind: "watermark", place: "top-left" }]);
  });
});

describe("editor: Escape during a watermark drag", () => {
  // Before the drag: the place the watermark had (null: none), set up from the Watermark tool's start.
  const cases = [
    { name: "from a named place", setup: async () => {}, before: "bottom-right" },
    { name: "from a removed watermark", setup: (page) => page.click(".remove-watermark"), before: null },
    { name: "from a dragged place", setup: (page) => drag(page, { x: 100, y: 100 }, { x: 200, y: 120 }), before: { x: 200, y: 120 } },
  ];
  for (const c of cases) {
    test(`${c.name}: Escape does nothing, the drag goes on to the release`, async () => {
      const page = await openEditor();
      await drag(page, { x: 10, y: 10 }, { x: 200, y: 200 }); // an arrow, which stays first
      await tool(page, "watermark");
      await c.setup(page);
      const rounded = (place) => (place && typeof place === "object" ? { x: Math.round(place.x), y: Math.round(place.y) } : place);
      const places = async () => (await steps(page)).filter((s) => s.kind === "watermark").map((s) => rounded(s.place));
      const moveTo = async (p) => {
        const at = await screen(page, p);
        await page.mouse.move(at.x, at.y);
      };
      assert.deepEqual(await places(), c.before === null ? [] : [c.before]);
      await moveTo({ x: 400, y: 250 });
      await page.mouse.down();
      await moveTo({ x: 460, y: 290 });
      assert.deepEqual(await places(), [{ x: 460, y: 290 }], "the drag moves the watermark");
      await page.keyboard.press("Escape");
      assert.deepEqual(await places(), [{ x: 460, y: 290 }], "Escape moved the watermark");
      await moveTo({ x: 300, y: 180 });
      assert.deepEqual(await places(), [{ x: 300, y: 180 }], "the drag ended at Escape");
      await page.mouse.up();
      await moveTo({ x: 100, y: 100 }); // the drag is over: moves change nothing
      assert.deepEqual(await places(), [{ x: 300, y: 180 }]);
      assert.equal((await steps(page))[0].shape.kind, "arrow");
      assert.equal(await page.locator(".remove-watermark").isDisabled(), false);
    });
  }
});

describe("editor: colours in both themes", () => {
  for (const colorScheme of ["light", "dark"]) {
    test(`every swatch stands out from its toolbar, every text reaches 4.5:1 (${colorScheme})`, async () => {
      const page = await openEditor({ colorScheme });
      // A non-text control needs 3:1 against its surroundings, by its fill or by its edge.
      const swatches = await edgeContrasts(page, ".swatch");
      assert.equal(swatches.length, 7);
      assert.deepEqual(swatches.filter((s) => s.best < 3), [], colorScheme);
      assert.deepEqual(await lowContrastTexts(page), [], `${colorScheme}: toolbar`);
      await tool(page, "watermark");
      assert.deepEqual(await lowContrastTexts(page), [], `${colorScheme}: watermark bar`);
    });
  }
});

describe("editor: Done and Cancel", () => {
  test("a rejected Done shows its text, enables Done again and keeps the steps", async () => {
    const page = await openEditor({ answers: { editor_done: { reject: "The picture did not arrive." } } });
    await drag(page, { x: 10, y: 10 }, { x: 200, y: 200 });
    await exported(page);
    await problem(page).waitFor({ state: "visible" });
    assert.equal(await problem(page).innerText(), "The picture did not arrive.");
    assert.equal(await problem(page).getAttribute("role"), "alert");
    assert.equal(await page.locator(".done").isEnabled(), true);
    assert.equal((await steps(page)).length, 1);
    await setAnswer(page, "editor_done", {});
    await exported(page);
    await problem(page).waitFor({ state: "hidden" });
  });

  test("Cancel sends editor_cancelled and nothing else", async () => {
    const page = await openEditor();
    await page.click(".cancel");
    await eventually(async () => assert.deepEqual((await calls(page)).map((c) => c.command), ["editor_picture", "watermark_stamp", "editor_cancelled"]));
  });

  test("without the shell it runs on samples and Done and Cancel only say what they would do", async () => {
    const page = await h.open("editor.html", { bridge: false, viewport: VIEWPORT });
    await page.waitForFunction(() => window.ruvoEditor);
    await page.click('[data-tool="watermark"]');
    assert.equal((await page.evaluate(() => window.ruvoEditor.steps)).length, 1, "the sample stamp is there");
    await page.click(".done");
    await problem(page).waitFor({ state: "visible" });
    assert.match(await problem(page).innerText(), /^Demonstration: Done would/);
    await page.click(".cancel");
    assert.match(await problem(page).innerText(), /^Demonstration: Cancel would/);
    assert.deepEqual(page.pageErrors, []);
  });
});

describe("editor: geometry", () => {
  test("outline colours, watermark sizes and rectangles", async () => {
    const page = await h.open("editor.html", { bridge: false });
    const r = await page.evaluate(async () => {
      const g = await import("./editor/geometry.js");
      return {
        outlines: ["#ffd60a", "#ffffff", "#5b4bff", "#e6336e", "#17171a"].map(g.outlineColour),
        sizes: [
          g.watermarkSize({ width: 1440, height: 900 }, { width: 300, height: 124 }),
          g.watermarkSize({ width: 1440, height: 900 }, { width: 3000, height: 124 }),
          g.watermarkSize({ width: 100, height: 100 }, { width: 40, height: 10 }),
          g.watermarkSize({ width: 800, height: 500 }, { width: 300, height: 124 }),
        ],
        tooSmall: g.watermarkLayout("top-left", { x: 0, y: 0, width: 100, height: 60 }, { width: 300, height: 6 }),
        corner: g.watermarkLayout("top-right", { x: 100, y: 50, width: 400, height: 300 }, { width: 300, height: 124 }),
        rect: g.rectFromPoints({ x: 10.4, y: 90 }, { x: -5, y: 2.5 }, { x: 0, y: 0, width: 50, height: 50 }),
        halves: [g.rectFromPoints({ x: 2.5, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 0, width: 20, height: 20 })?.x],
      };
    });
    assert.deepEqual(r.outlines, ["#17171a", "#17171a", "#ffffff", "#ffffff", "#ffffff"]);
    assert.deepEqual(r.sizes, [
      { width: 109, height: 45 }, // 45 = 900 / 20
      { width: 547, height: 23 }, // 547 = 0.38 × 1440
      { width: 38, height: 10 }, // the stamp's own 10, then 0.38 × 100 wide
      { width: 60, height: 25 },
    ]);
    assert.equal(r.tooSmall, null);
    // height min(72, max(18, 300/20)) = 18, width 18 × 300/124 ≈ 43.5 → 44, margin 9.
    assert.deepEqual(r.corner, { width: 44, height: 18, opacity: 0.85, copies: [{ x: 100 + 400 - 44 - 9, y: 50 + 9 }] });
    assert.deepEqual(r.rect, { x: 0, y: 3, width: 10, height: 47 });
    assert.deepEqual(r.halves, [3]);
  });
});
