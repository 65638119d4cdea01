import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, calls, eventually } from "./harness.mjs";

const VIEWPORT = { width: 800, height: 600 };

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h.close(); });

const openSelect = () => h.open("select.html", { viewport: VIEWPORT });

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
}

async function answers(page) {
  return (await calls(page, "selection_finished")).map((c) => c.args);
}

describe("selection page", () => {
  const cases = [
    { name: "a drag sends its rectangle", from: { x: 100, y: 100 }, to: { x: 300, y: 250 }, area: { x: 100, y: 100, width: 200, height: 150 } },
    { name: "right to left, bottom to top gives the same", from: { x: 300, y: 250 }, to: { x: 100, y: 100 }, area: { x: 100, y: 100, width: 200, height: 150 } },
    { name: "exactly 16 x 16 is sent", from: { x: 10, y: 20 }, to: { x: 26, y: 36 }, area: { x: 10, y: 20, width: 16, height: 16 } },
    { name: "fractions are kept", from: { x: 10.5, y: 20.25 }, to: { x: 60, y: 80 }, area: { x: 10.5, y: 20.25, width: 49.5, height: 59.75 } },
    { name: "15.5 x 40 is too small", from: { x: 100, y: 100 }, to: { x: 115.5, y: 140 }, area: null },
    { name: "a drag past the edge is clamped", from: { x: 700, y: 500 }, to: { x: 900, y: 700 }, area: { x: 700, y: 500, width: 100, height: 100 } },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const page = await openSelect();
      await drag(page, c.from, c.to);
      await eventually(async () => assert.deepEqual(await answers(page), [{ area: c.area }]));
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).visibility), "hidden");
      await page.context().close();
    });
  }

  test("during a drag the dim and hint give way to the frame; later presses send nothing more", async () => {
    const page = await openSelect();
    assert.equal(await page.locator("#hint").textContent(), "Drag over the area to record. Esc cancels.");
    assert.equal(await page.locator("#dim").isVisible(), true);
    await page.mouse.move(50, 60);
    await page.mouse.down();
    await page.mouse.move(250, 160);
    const frame = await page.locator("#frame").boundingBox();
    assert.deepEqual(frame, { x: 50, y: 60, width: 200, height: 100 });
    assert.equal(await page.locator("#dim").isVisible(), false);
    assert.equal(await page.locator("#hint").isVisible(), false);
    await page.mouse.up();
    await page.keyboard.press("Escape");
    await page.mouse.click(10, 10, { button: "right" });
    await drag(page, { x: 100, y: 100 }, { x: 300, y: 300 });
    await page.waitForTimeout(100);
    assert.deepEqual(await answers(page), [{ area: { x: 50, y: 60, width: 200, height: 100 } }]);
    await page.context().close();
  });

  test("Esc, or another mouse button before or during a drag, sends null without a context menu", async () => {
    const ways = {
      escape: async (page) => page.keyboard.press("Escape"),
      "right click": async (page) => page.mouse.click(200, 200, { button: "right" }),
      "right press during a drag": async (page) => {
        await page.mouse.move(100, 100);
        await page.mouse.down();
        await page.mouse.move(300, 300);
        await page.mouse.down({ button: "right" });
      },
      "middle click": async (page) => page.mouse.click(200, 200, { button: "middle" }),
    };
    for (const [name, act] of Object.entries(ways)) {
      const page = await openSelect();
      await page.evaluate(() => {
        window.menusAllowed = 0;
        window.addEventListener("contextmenu", (e) => { if (!e.defaultPrevented) window.menusAllowed++; });
      });
      await act(page);
      await eventually(async () => assert.deepEqual(await answers(page), [{ area: null }], name));
      assert.equal(await page.evaluate(() => window.menusAllowed), 0, name);
      await page.context().close();
    }
  });
});

describe("recording indicator", () => {
  test("counts down from 7 by its own clock, then says Finishing…", async () => {
    const page = await h.open("recording.html?seconds=7", { viewport: { width: 210, height: 36 }, clock: true });
    const text = () => page.locator("#left").textContent();
    assert.equal(await text(), "Recording · 7 s left");
    await page.clock.runFor(1000);
    assert.equal(await text(), "Recording · 6 s left");
    await page.clock.runFor(5000);
    assert.equal(await text(), "Recording · 1 s left");
    await page.clock.runFor(1000);
    assert.equal(await text(), "Finishing…");
    await page.clock.runFor(10000);
    assert.equal(await text(), "Finishing…");
    await page.context().close();
  });

  test("a missing or unusable seconds value shows Finishing… from the start", async () => {
    for (const query of ["", "?seconds=", "?seconds=abc", "?seconds=-3"]) {
      const page = await h.open(`recording.html${query}`, { bridge: false });
      assert.equal(await page.locator("#left").textContent(), "Finishing…", query);
      await page.context().close();
    }
  });
});
