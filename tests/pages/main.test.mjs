import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, calls, emit, setAnswer, settle, eventually, placeInWindow } from "./harness.mjs";
import { makeView, makeItem } from "./fixtures.mjs";
import { lowContrastTexts } from "./contrast.mjs";

const ENDING = "in use by another app, so use the buttons or the menu instead.";

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h.close(); });

async function openMain(view = makeView(), answers = {}, options = {}) {
  const page = await h.open("index.html", { answers: { get_view: { value: view }, ...answers }, ...options });
  await page.waitForFunction(() => !document.getElementById("signed-out").hidden
    || !document.getElementById("signed-in").hidden || !document.getElementById("signing-in").hidden);
  return page;
}

const visible = (page, selector) => page.locator(selector).isVisible();
const text = (page, selector) => page.locator(selector).textContent();

describe("start-up", () => {
  test("asks for the watermark, subscribes, then asks for the view and renders it", async () => {
    const page = await openMain(makeView({ openAfter: true }));
    const names = (await calls(page)).map((c) => c.command);
    assert.deepEqual(names.slice(0, 2), ["get_watermark", "get_view"]);
    assert.equal(await page.evaluate(() => window.__RUVO_FAKE__.listeners["state-changed"].length), 1);
    assert.equal(await page.locator("#open-after").isChecked(), true);
    assert.equal(await text(page, "#area-shortcut"), "Alt+Shift+S");
    assert.equal(await text(page, "#video-label"), "Record a video (7 seconds)");
    assert.deepEqual(page.pageErrors, []);
  });

  test("every state-changed event renders its payload", async () => {
    const page = await openMain();
    await emit(page, "state-changed", makeView({ uploading: true, areaShortcut: "Ctrl+S" }));
    assert.equal(await visible(page, "#uploading"), true);
    assert.equal(await text(page, "#area-shortcut"), "Ctrl+S");
    await emit(page, "state-changed", makeView());
    assert.equal(await visible(page, "#uploading"), false);
  });

  test("without the shell the page shows its empty state and no errors", async () => {
    const page = await h.open("index.html", { bridge: false });
    await page.waitForLoadState("load");
    assert.equal(await visible(page, "#history li"), false);
    assert.equal(await page.locator("#open-after").isChecked(), false);
    assert.equal(await visible(page, "#notice"), false);
    assert.deepEqual(page.pageErrors, []);
  });
});

describe("capture buttons and the open-after option", () => {
  test("each button calls its command; the checkbox sends its new state", async () => {
    const page = await openMain(makeView({ openAfter: true }));
    for (const id of ["area", "full", "annotate", "video"]) await page.click(`#${id}`);
    await page.click("#open-after");
    await eventually(async () => {
      assert.deepEqual((await calls(page)).slice(2).map((c) => [c.command, c.args]), [
        ["capture_area", {}], ["capture_full", {}], ["capture_and_annotate", {}], ["record_video", {}],
        ["set_open_after", { open: false }],
      ]);
    });
  });

  test("a rejected set_open_after keeps the user's choice", async () => {
    const page = await openMain(makeView(), { set_open_after: { reject: "disk full" } });
    await page.click("#open-after");
    await eventually(async () => assert.equal((await calls(page, "set_open_after")).length, 1));
    assert.equal(await page.locator("#open-after").isChecked(), true);
  });
});

describe("shortcut warning and badges", () => {
  const cases = [
    { name: "nothing blocked", blocked: {}, sentence: null },
    { name: "one label", blocked: { areaShortcutOk: false }, sentence: `Alt+Shift+S is ${ENDING}` },
    { name: "two labels", blocked: { fullShortcutOk: false, videoShortcutOk: false }, sentence: `Alt+Shift+F and Alt+Shift+V are ${ENDING}` },
    {
      name: "three labels, in area, full, annotate order",
      blocked: { annotateShortcutOk: false, areaShortcutOk: false, fullShortcutOk: false },
      sentence: `Alt+Shift+S, Alt+Shift+F and Alt+Shift+A are ${ENDING}`,
    },
    { name: "video not offered is not named", blocked: { videoShortcutOk: false, videoAvailable: false }, sentence: null },
  ];

  test("the warning sentence follows the blocked slots", async () => {
    const page = await openMain();
    for (const c of cases) {
      await emit(page, "state-changed", makeView(c.blocked));
      assert.equal(await visible(page, "#shortcut-warning"), c.sentence !== null, c.name);
      if (c.sentence) assert.equal(await text(page, "#shortcut-warning"), c.sentence, c.name);
    }
  });

  // Slots the desktop does not give: where to bind a key instead, never "in
  // use by another app"; slots still waiting for the desktop: nothing yet.
  const notOffered = (slots) => Object.fromEntries(slots.flatMap((slot) =>
    [[`${slot}ShortcutOk`, false], [`${slot}ShortcutStatus`, "notOffered"]]));
  const NONE = 'This desktop does not let apps set global shortcuts. Bind a key to "davodo-ruvo --capture area"';
  const desktopCases = [
    {
      name: "a desktop without global shortcuts",
      view: notOffered(["area", "full", "video", "annotate"]),
      sentence: `${NONE} (or full, annotate, video) in its keyboard settings.`,
    },
    {
      name: "the same with video not offered by the program",
      view: { ...notOffered(["area", "full", "annotate"]), videoShortcutOk: false, videoShortcutStatus: "notOffered", videoAvailable: false },
      sentence: `${NONE} (or full, annotate) in its keyboard settings.`,
    },
    {
      name: "one slot the desktop would not give",
      view: notOffered(["video"]),
      sentence: 'This desktop did not give Alt+Shift+V to this app. Bind a key to "davodo-ruvo --capture video" in its keyboard settings.',
    },
    {
      name: "two of them, beside one another app holds",
      view: { ...notOffered(["full", "annotate"]), areaShortcutOk: false, areaShortcutStatus: "taken" },
      sentence: `Alt+Shift+S is ${ENDING} This desktop did not give Alt+Shift+F and Alt+Shift+A to this app. ` +
        'Bind a key to "davodo-ruvo --capture full" (or annotate) in its keyboard settings.',
    },
    {
      name: "waiting for the desktop's answer",
      view: Object.fromEntries(["area", "full", "video", "annotate"].flatMap((slot) =>
        [[`${slot}ShortcutOk`, false], [`${slot}ShortcutStatus`, "pending"]])),
      sentence: null,
    },
  ];

  test("shortcuts the desktop does not give say where to bind a key instead", async () => {
    const page = await openMain();
    for (const c of desktopCases) {
      await emit(page, "state-changed", makeView(c.view));
      assert.equal(await visible(page, "#shortcut-warning"), c.sentence !== null, c.name);
      if (c.sentence) assert.equal(await text(page, "#shortcut-warning"), c.sentence, c.name);
      assert.equal(await visible(page, "#area-shortcut"), Boolean(c.view.areaShortcutOk ?? true), c.name);
    }
  });

  test("a blocked slot loses its badge; video off hides its button and row", async () => {
    const page = await openMain(makeView({ areaShortcutOk: false, videoAvailable: false }));
    assert.equal(await visible(page, "#area-shortcut"), false);
    assert.equal(await visible(page, "#full-shortcut"), true);
    assert.equal(await visible(page, "#video"), false);
    await page.click("#toggle-shortcuts");
    assert.equal(await visible(page, '.shortcut-row[data-action="video"]'), false);
    assert.equal(await visible(page, "#print-screen"), false);
  });

  test("the Print Screen hint shows only when printScreenOk is true", async () => {
    const page = await openMain(makeView({ printScreenOk: true }));
    assert.equal(await visible(page, "#print-screen"), true);
    assert.equal(await text(page, "#print-screen"), "The Print Screen key captures an area too.");
  });
});

describe("shortcut panel", () => {
  const resetVisible = (page, action) => visible(page, `.shortcut-row[data-action="${action}"] .shortcut-reset`);
  const change = (page, action) => page.click(`.shortcut-row[data-action="${action}"] .shortcut-change`);

  test("the toggle opens and closes the panel; Reset shows only for chosen slots", async () => {
    const page = await openMain(makeView({ fullShortcutChosen: true, videoShortcutChosen: true, fullShortcut: "Ctrl+Alt+F" }));
    assert.equal(await visible(page, "#shortcuts"), false);
    await page.click("#toggle-shortcuts");
    assert.equal(await text(page, "#toggle-shortcuts"), "Hide shortcuts");
    assert.equal(await page.getAttribute("#toggle-shortcuts", "aria-expanded"), "true");
    assert.equal(await text(page, '.shortcut-row[data-action="full"] .shortcut-keys'), "Ctrl+Alt+F");
    assert.deepEqual(
      await Promise.all(["area", "full", "annotate", "video"].map((a) => resetVisible(page, a))),
      [false, true, false, true],
    );
    await emit(page, "state-changed", makeView());
    assert.equal(await resetVisible(page, "full"), false);
    await page.click("#toggle-shortcuts");
    assert.equal(await text(page, "#toggle-shortcuts"), "Change shortcuts");
    assert.equal(await visible(page, "#shortcuts"), false);
  });

  test("modifiers alone and repeats are ignored; a rejection keeps listening; success ends it", async () => {
    const hold = "Hold Ctrl, Alt or Super while pressing the key, so the shortcut cannot go off while you type.";
    const page = await openMain(makeView(), { set_shortcut: [{ reject: hold }, {}] });
    await page.click("#toggle-shortcuts");
    await change(page, "area");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    assert.equal(await page.locator('.shortcut-row[data-action="area"]').getAttribute("class"), "shortcut-row listening");

    await page.keyboard.down("Shift");
    await page.keyboard.down("KeyA"); // first press: sent, rejected
    await page.keyboard.down("KeyA"); // auto-repeat: ignored
    await page.keyboard.up("KeyA");
    await page.keyboard.up("Shift");
    await page.waitForSelector("#shortcut-problem", { state: "visible" });
    assert.equal(await text(page, "#shortcut-problem"), hold);
    assert.equal(await visible(page, "#shortcut-listening"), true);

    await page.keyboard.down("Control");
    await page.keyboard.down("Alt");
    await page.keyboard.press("Digit4");
    await page.keyboard.up("Alt");
    await page.keyboard.up("Control");
    await page.waitForSelector("#shortcut-listening", { state: "hidden" });
    assert.deepEqual((await calls(page, "set_shortcut")).map((c) => c.args), [
      { action: "area", pressed: { ctrl: false, alt: false, shift: true, meta: false, code: "KeyA" } },
      { action: "area", pressed: { ctrl: true, alt: true, shift: false, meta: false, code: "Digit4" } },
    ]);
    assert.equal(await visible(page, "#shortcut-problem"), false);
    assert.equal(await text(page, "#toast"), "Shortcut changed");
    assert.equal((await calls(page, "end_shortcut_change")).length, 0);
    assert.equal(await page.locator(".shortcut-row.listening").count(), 0);
  });

  test("Escape ends listening with end_shortcut_change and goes no further", async () => {
    const page = await openMain();
    await page.evaluate(() => { window.escapesSeen = 0; document.addEventListener("keydown", () => window.escapesSeen++); });
    await page.click("#toggle-shortcuts");
    await change(page, "full");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    await page.keyboard.press("Escape");
    await page.waitForSelector("#shortcut-listening", { state: "hidden" });
    assert.equal((await calls(page, "end_shortcut_change")).length, 1);
    assert.equal((await calls(page, "set_shortcut")).length, 0);
    assert.equal(await page.evaluate(() => window.escapesSeen), 0);
    // Not listening any more: keys are ordinary again.
    await page.keyboard.press("Control+KeyK");
    assert.equal((await calls(page, "set_shortcut")).length, 0);
  });

  test("a key before begin_shortcut_change has answered is an ordinary key", async () => {
    const page = await openMain(makeView(), { begin_shortcut_change: { defer: true } });
    await page.click("#toggle-shortcuts");
    await change(page, "annotate");
    await page.keyboard.press("Alt+KeyX");
    assert.equal((await calls(page, "set_shortcut")).length, 0);
    await settle(page, "begin_shortcut_change");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    await page.keyboard.press("Alt+KeyX");
    await eventually(async () => assert.equal((await calls(page, "set_shortcut"))[0]?.args.action, "annotate"));
  });

  test("second click on Change, switching rows, losing focus and closing the panel", async () => {
    const page = await openMain();
    await page.click("#toggle-shortcuts");
    await change(page, "area");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    await change(page, "area"); // second click ends
    await page.waitForSelector("#shortcut-listening", { state: "hidden" });
    assert.equal((await calls(page, "end_shortcut_change")).length, 1);

    await change(page, "area");
    await change(page, "full"); // another row starts again
    await page.waitForSelector('.shortcut-row[data-action="full"].listening');
    assert.equal(await page.locator(".shortcut-row.listening").count(), 1);
    assert.equal((await calls(page, "begin_shortcut_change")).length, 3);

    // Losing the focus for good ends listening, after a short grace.
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await page.waitForSelector("#shortcut-listening", { state: "hidden" });
    assert.equal((await calls(page, "end_shortcut_change")).length, 2);

    await change(page, "video");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    await page.click("#toggle-shortcuts");
    await page.waitForSelector("#shortcut-listening", { state: "hidden" });
    assert.equal((await calls(page, "end_shortcut_change")).length, 3);
  });

  test("Reset stops listening; a rejected reset shows its text and ends the change", async () => {
    const dup = "That shortcut is already used for another capture.";
    const page = await openMain(makeView({ areaShortcutChosen: true }), { reset_shortcut: [{ reject: dup }, {}] });
    await page.click("#toggle-shortcuts");
    await change(page, "area");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    await page.click('.shortcut-row[data-action="area"] .shortcut-reset');
    await page.waitForSelector("#shortcut-problem", { state: "visible" });
    assert.equal(await text(page, "#shortcut-problem"), dup);
    assert.equal(await visible(page, "#shortcut-listening"), false);
    // The program let every shortcut go for the change; ending it registers them again.
    await eventually(async () => assert.equal((await calls(page, "end_shortcut_change")).length, 1));
    const order = (await calls(page)).map((c) => c.command).filter((c) => c.endsWith("shortcut_change") || c === "reset_shortcut");
    assert.deepEqual(order, ["begin_shortcut_change", "reset_shortcut", "end_shortcut_change"]);
    // A reset that succeeds leaves the ending to the program.
    await page.click('.shortcut-row[data-action="area"] .shortcut-reset');
    await page.waitForSelector("#shortcut-problem", { state: "hidden" });
    assert.deepEqual((await calls(page, "reset_shortcut")).map((c) => c.args), [{ action: "area" }, { action: "area" }]);
    assert.equal((await calls(page, "end_shortcut_change")).length, 1);
  });

  test("Super held is sent as meta, also where the web view leaves metaKey false", async () => {
    const page = await openMain(makeView(), { set_shortcut: { reject: "no" } });
    await page.click("#toggle-shortcuts");
    await change(page, "area");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    // WebKitGTK on X11: the Super key comes as "OSLeft"/"OSRight" and metaKey stays false.
    const key = (type, code, init = {}) =>
      page.evaluate(([type, code, init]) => window.dispatchEvent(new KeyboardEvent(type, { code, ...init })), [type, code, init]);
    await key("keydown", "OSLeft");
    await key("keydown", "KeyK", { shiftKey: true });
    await key("keyup", "KeyK");
    await key("keyup", "OSLeft");
    await key("keydown", "KeyK", { ctrlKey: true }); // Super let go
    await key("keydown", "OSRight");
    await page.evaluate(() => window.dispatchEvent(new Event("blur"))); // let go while away
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await key("keydown", "KeyJ", { ctrlKey: true });
    await page.keyboard.down("Meta"); // a web view that reports it: metaKey, "MetaLeft"
    await page.keyboard.press("KeyL");
    await page.keyboard.up("Meta");
    await eventually(async () => assert.equal((await calls(page, "set_shortcut")).length, 4));
    assert.deepEqual((await calls(page, "set_shortcut")).map((c) => [c.args.pressed.code, c.args.pressed.meta]), [
      ["KeyK", true], ["KeyK", false], ["KeyJ", false], ["KeyL", true],
    ]);
  });

  test("a focus lost and back at once keeps listening; the program's shortcut-problem shows while listening", async () => {
    const held = "Another app is already using that shortcut. Try a different one.";
    const page = await openMain(makeView(), { set_shortcut: {} });
    await emit(page, "shortcut-problem", held); // not listening: ignored
    assert.equal(await visible(page, "#shortcut-problem"), false);
    await page.click("#toggle-shortcuts");
    await change(page, "area");
    await page.waitForSelector("#shortcut-listening", { state: "visible" });
    await page.evaluate(() => { window.dispatchEvent(new Event("blur")); window.dispatchEvent(new Event("focus")); });
    await page.waitForTimeout(1300); // longer than the grace
    assert.equal(await visible(page, "#shortcut-listening"), true);
    assert.equal(await visible(page, "#shortcut-problem"), false);
    assert.equal((await calls(page, "end_shortcut_change")).length, 0);
    await emit(page, "shortcut-problem", held);
    assert.equal(await text(page, "#shortcut-problem"), held);
    assert.equal(await visible(page, "#shortcut-listening"), true);
    // Still listening: the next key goes to the program.
    await page.keyboard.press("Control+KeyK");
    await page.waitForSelector("#shortcut-listening", { state: "hidden" });
    assert.deepEqual((await calls(page, "set_shortcut")).map((c) => c.args.pressed.code), ["KeyK"]);
  });


});

describe("notice bar and upload line", () => {
  const background = (page) => page.locator("#notice").evaluate((el) => getComputedStyle(el).backgroundColor);

  test("kinds: tint, settings button for permission only, dismiss", async () => {
    const page = await openMain();
    assert.equal(await visible(page, "#notice"), false);

    await emit(page, "state-changed", makeView({ notice: { kind: "info", text: "Link copied to the clipboard." } }));
    assert.equal(await page.getAttribute("#notice", "data-kind"), "info");
    assert.equal(await text(page, "#notice-text"), "Link copied to the clipboard.");
    assert.equal(await visible(page, "#open-settings"), false);
    const infoTint = await background(page);

    await emit(page, "state-changed", makeView({ notice: { kind: "problem", text: "Upload failed." } }));
    assert.equal(await visible(page, "#open-settings"), false);
    const problemTint = await background(page);
    assert.notEqual(problemTint, infoTint);

    await emit(page, "state-changed", makeView({ notice: { kind: "permission", text: "Allow screen recording." } }));
    assert.equal(await visible(page, "#open-settings"), true);
    assert.equal(await background(page), problemTint);
    await page.click("#open-settings");
    await page.click("#dismiss");
    assert.equal(await page.getAttribute("#dismiss", "aria-label"), "Dismiss");
    await eventually(async () => assert.deepEqual(
      (await calls(page)).slice(2).map((c) => c.command),
      ["open_permission_settings", "dismiss_notice"],
    ));
    // The page itself hides nothing: the next render does.
    assert.equal(await visible(page, "#notice"), true);
    await emit(page, "state-changed", makeView());
    assert.equal(await visible(page, "#notice"), false);
  });
});

describe("for screen readers", () => {
  // The node of an element in the browser's own accessibility tree.
  async function axNode(page, selector) {
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    const { nodes } = await cdp.send("Accessibility.getPartialAXTree", { nodeId, fetchRelatives: false });
    const property = (name) => nodes[0].properties?.find((p) => p.name === name)?.value.value;
    return { role: nodes[0].role?.value, ignored: nodes[0].ignored, live: property("live") };
  }
  const politeStatus = { role: "status", ignored: false, live: "polite" };
  // How often the page changed each region's text since the last call.
  const changes = (page) => page.evaluate(() => {
    const counts = window.liveChanges;
    window.liveChanges = { notice: 0, uploading: 0 };
    return counts;
  });

  test("notice and upload line are polite live regions, in place before their text, each text changed once", async () => {
    const page = await openMain();
    // A region that appears together with its text is not read out: both are there, empty.
    for (const selector of ["#notice-text", "#uploading"]) {
      assert.deepEqual(await axNode(page, selector), politeStatus, selector);
      assert.equal(await text(page, selector), "", selector);
    }
    await page.evaluate(() => {
      window.liveChanges = { notice: 0, uploading: 0 };
      for (const [key, id] of [["notice", "notice-text"], ["uploading", "uploading"]]) {
        new MutationObserver((records) => { window.liveChanges[key] += records.length; })
          .observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
      }
    });

    const copied = makeView({ notice: { kind: "info", text: "Link copied. Paste it anywhere to share the screenshot." } });
    await emit(page, "state-changed", copied);
    assert.equal(await visible(page, "#notice"), true);
    assert.equal(await text(page, "#notice-text"), "Link copied. Paste it anywhere to share the screenshot.");
    assert.deepEqual(await axNode(page, "#notice-text"), politeStatus);
    assert.deepEqual(await changes(page), { notice: 1, uploading: 0 });

    // Renders of the same notice (an upload starting, a setting) leave its text alone.
    await emit(page, "state-changed", { ...copied, openAfter: true });
    await emit(page, "state-changed", { ...copied, uploading: true });
    assert.equal(await visible(page, "#uploading"), true);
    assert.equal(await text(page, "#uploading"), "Uploading…");
    assert.deepEqual(await axNode(page, "#uploading"), politeStatus);
    await emit(page, "state-changed", { ...copied, uploading: true });
    assert.deepEqual(await changes(page), { notice: 0, uploading: 1 });

    await emit(page, "state-changed", makeView());
    assert.equal(await visible(page, "#notice"), false);
    assert.equal(await visible(page, "#uploading"), false);
    assert.equal(await visible(page, "#dismiss"), false);
    assert.deepEqual(await axNode(page, "#notice-text"), politeStatus);
  });

  // Views that between them show every coloured surface of the page.
  const views = [
    ["info notice, badges, upload line, captures", makeView({
      notice: { kind: "info", text: "Link copied. Paste it anywhere to share the screenshot." },
      uploading: true,
      history: [makeItem(), makeItem({ id: 2, video: true })],
      account: { state: "signedIn", email: "ann@example.com", problem: null },
    })],
    ["permission notice, warning, account problem", makeView({
      notice: { kind: "permission", text: "Allow screen recording in System Settings, then try again." },
      areaShortcutOk: false,
      account: { state: "signedOut", email: "", problem: "Your session ended. Please sign in again." },
    })],
    ["problem notice, chosen shortcuts", makeView({
      notice: { kind: "problem", text: "Your recent captures could not be saved: No space left on device" },
      areaShortcut: "Ctrl+Alt+K",
      areaShortcutChosen: true,
      account: { state: "signingIn", email: "", problem: null },
    })],
  ];
  for (const scheme of ["light", "dark"]) {
    test(`every text reaches 4.5:1 on what lies under it (${scheme})`, async () => {
      const page = await openMain(makeView(), {}, { colorScheme: scheme });
      await page.click("#toggle-shortcuts");
      for (const [name, view] of views) {
        await emit(page, "state-changed", view);
        assert.deepEqual(await lowContrastTexts(page), [], `${scheme}: ${name}`);
      }
    });
  }
});

describe("recent captures", () => {
  test("empty texts follow the account; entries hide them", async () => {
    const page = await openMain();
    const cases = [
      ["signedOut", "Sign in below, then every capture gets a link you can share."],
      ["signingIn", "Sign in below, then every capture gets a link you can share."],
      ["signedIn", "No captures yet. Take one and its link is copied for you."],
    ];
    for (const [state, sentence] of cases) {
      await emit(page, "state-changed", makeView({ account: { state, email: "a@b.c", problem: null } }));
      assert.equal(await visible(page, "#empty"), true, state);
      assert.equal(await text(page, "#empty"), sentence, state);
    }
    await emit(page, "state-changed", makeView({ history: [makeItem()] }));
    assert.equal(await visible(page, "#empty"), false);
    assert.equal(await page.locator("#history li").count(), 1);
  });

  test("items in order, video badge and size text, actions by id", async () => {
    const items = [
      makeItem({ id: 7, video: true, width: 1440, height: 900 }),
      makeItem({ id: 3, video: false, width: 800, height: 600 }),
    ];
    const page = await openMain(makeView({ account: { state: "signedIn", email: "a@b.c", problem: null }, history: items }));
    const rows = page.locator("#history li");
    assert.equal(await rows.count(), 2);
    assert.equal(await rows.nth(0).locator(".size").textContent(), "Video · 1440 × 900");
    assert.equal(await rows.nth(1).locator(".size").textContent(), "800 × 600");
    assert.equal(await rows.nth(0).locator(".play-badge").count(), 1);
    assert.equal(await rows.nth(1).locator(".play-badge").count(), 0);
    const expectedTime = await page.evaluate((t) => new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(new Date(t)), items[0].takenAt);
    assert.equal(await rows.nth(0).locator(".time").textContent(), expectedTime);
    const img = rows.nth(0).locator("img");
    assert.equal(await img.getAttribute("alt"), "");
    assert.equal(await img.getAttribute("loading"), "lazy");
    const remove = rows.nth(1).locator(".remove");
    assert.equal(await remove.getAttribute("title"), "Remove (the link stops working)");
    assert.equal(await remove.getAttribute("aria-label"), "Remove this capture; its link stops working");

    await rows.nth(0).locator(".open").click();
    await rows.nth(1).locator(".thumb").click();
    await rows.nth(1).hover();
    await remove.click();
    await eventually(async () => assert.deepEqual((await calls(page)).slice(2).map((c) => [c.command, c.args]), [
      ["open_link", { id: 7 }], ["open_link", { id: 3 }], ["remove_capture", { id: 3 }],
    ]));
    // The item stays until the program's next broadcast drops it.
    assert.equal(await rows.count(), 2);
    await emit(page, "state-changed", makeView({ history: [items[0]] }));
    assert.equal(await rows.count(), 1);
  });

  test("Copy link shows the toast \"Link copied\" for a while; a rejection shows nothing", async () => {
    const page = await openMain(makeView({ history: [makeItem({ id: 5 }), makeItem({ id: 6 })] }), {
      copy_link: [{}, { reject: "That capture is no longer in the list." }],
    }, { clock: true });
    const toast = page.locator("#toast");
    assert.equal(await toast.isVisible(), false);
    await page.locator("#history li").nth(0).locator(".copy").click();
    await toast.waitFor({ state: "visible" });
    assert.equal(await toast.textContent(), "Link copied");
    assert.equal(await page.getAttribute("#toast", "role"), "status");
    await page.clock.runFor(1000);
    await page.waitForTimeout(300); // longer than the fade, in real time
    assert.equal(await toast.isVisible(), true);
    await page.clock.runFor(500);
    await toast.waitFor({ state: "hidden", timeout: 1000 });

    await page.locator("#history li").nth(1).locator(".copy").click();
    await eventually(async () => assert.equal((await calls(page, "copy_link")).length, 2));
    await page.waitForTimeout(300);
    assert.equal(await toast.isVisible(), false);
    assert.deepEqual((await calls(page, "copy_link")).map((c) => c.args), [{ id: 5 }, { id: 6 }]);
  });

  test("a second copy restarts the toast's time", async () => {
    const page = await openMain(makeView({ history: [makeItem({ id: 5 })] }), {}, { clock: true });
    const toast = page.locator("#toast");
    const copy = page.locator("#history .copy");
    await copy.click();
    await toast.waitFor({ state: "visible" });
    await page.clock.runFor(1000);
    await copy.click();
    await eventually(async () => assert.equal((await calls(page, "copy_link")).length, 2));
    await page.clock.runFor(1000); // 2000 ms after the first click, 1000 after the second
    await page.waitForTimeout(300); // longer than the fade, in real time
    assert.equal(await toast.isVisible(), true);
    await page.clock.runFor(500);
    await toast.waitFor({ state: "hidden", timeout: 1000 });
  });
});

describe("every window size the program allows", () => {
  const SIZES = [{ width: 360, height: 440 }, { width: 400, height: 600 }];

  test("each history row shows its whole time and its links", async () => {
    // Enough rows for the list's scroll bar; times whose text is among the longest.
    const history = Array.from({ length: 20 }, (_, i) =>
      makeItem({ id: i + 1, video: i % 2 === 0, width: 10000, height: 10000, takenAt: Date.UTC(2026, 8, 30 - i, 22, 59) }));
    for (const viewport of SIZES) {
      const page = await openMain(makeView({ history }), {}, { viewport });
      const rows = await page.evaluate(() => [...document.querySelectorAll("#history li")].map((li) => {
        const time = li.querySelector(".time");
        const box = li.getBoundingClientRect();
        const links = [...li.querySelectorAll(".copy, .open")].map((b) => b.getBoundingClientRect());
        const remove = li.querySelector(".remove").getBoundingClientRect();
        return {
          timeCut: time.scrollWidth > time.clientWidth || time.getBoundingClientRect().right > box.right,
          linksCut: links.some((r) => r.left < box.left || r.right > box.right || r.right > remove.left),
        };
      }));
      assert.equal(rows.length, history.length);
      assert.deepEqual(rows.filter((r) => r.timeCut || r.linksCut), [], `${viewport.width} px`);
      await page.context().close();
    }
  });

  test("with both panels open every control is reachable, uncovered and uncut; only the window scrolls", async () => {
    const controls = ["#area", "#full", "#annotate", "#video", "label.check", "#toggle-shortcuts",
      ".shortcut-row[data-action=annotate] .shortcut-change", "#toggle-watermark", "#watermark-text",
      "#watermark-choose-logo", "#open-settings", "#dismiss", "#sign-in"];
    // A notice and the upload line take room too.
    const view = makeView({
      annotateShortcut: "Ctrl+Alt+Shift+A",
      notice: { kind: "permission", text: "Allow screen recording in System Settings, then try again." },
      uploading: true,
    });
    const signedIn = { ...view, account: { state: "signedIn", email: "someone.with.a.long.address@example.com", problem: null } };
    for (const viewport of SIZES) {
      const page = await openMain(view, {}, { viewport });
      await page.click("#toggle-shortcuts");
      await page.click("#toggle-watermark");
      for (const selector of controls) {
        assert.deepEqual(await placeInWindow(page, selector), { seen: true, cut: false }, `${selector} at ${viewport.width} px`);
      }
      await emit(page, "state-changed", signedIn);
      for (const selector of ["#dashboard", "#sign-out"]) {
        assert.deepEqual(await placeInWindow(page, selector), { seen: true, cut: false }, `${selector} at ${viewport.width} px`);
      }
      const header = await page.evaluate(() => {
        const top = document.querySelector("header");
        return { scrollable: top.scrollHeight > top.clientHeight, windowScrolls: document.scrollingElement.scrollHeight > innerHeight };
      });
      assert.deepEqual(header, { scrollable: false, windowScrolls: true }, `${viewport.width} px`);
      await page.context().close();
    }
  });
});

describe("colours", () => {
  test("light and dark appearance", async () => {
    for (const [scheme, bg, accent] of [["light", "rgb(246, 246, 247)", "rgb(91, 75, 255)"], ["dark", "rgb(24, 24, 27)", "rgb(130, 117, 255)"]]) {
      const page = await h.open("index.html", { colorScheme: scheme });
      const colours = await page.evaluate(() => ({
        bg: getComputedStyle(document.body).backgroundColor,
        accent: getComputedStyle(document.getElementById("area")).backgroundColor,
      }));
      assert.deepEqual(colours, { bg, accent }, scheme);
    }
  });
});
