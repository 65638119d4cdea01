import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, calls, emit, eventually } from "./harness.mjs";
import { makeView } from "./fixtures.mjs";

let h;
let page;
before(async () => {
  h = await startHarness();
  page = await h.open("index.html", { answers: { get_view: { value: makeView() } } });
  await page.waitForSelector("#signed-out", { state: "visible" });
});
after(async () => { await h.close(); });

const account = (a) => emit(page, "state-changed", makeView({ account: { state: "signedOut", email: "", problem: null, ...a } }));
const shown = () => page.evaluate(() => ["signed-out", "signing-in", "signed-in", "account-problem"]
  .filter((id) => !document.getElementById(id).hidden));

describe("account footer", () => {
  test("before the first view nothing of the footer shows", async () => {
    const p = await h.open("index.html", { answers: { get_view: { defer: true } } });
    await p.waitForLoadState("load");
    assert.equal(await p.locator("#account").innerText(), "");
  });

  test("exactly one block per state; an unknown state shows none", async () => {
    const cases = [
      ["signedOut", ["signed-out"], "Sign in to share captures with a link."],
      ["signingIn", ["signing-in"], "Finish signing in in your browser…"],
      ["signedIn", ["signed-in"], "someone@example.com"],
      ["somethingElse", [], null],
    ];
    for (const [state, blocks, words] of cases) {
      await account({ state, email: "someone@example.com" });
      assert.deepEqual(await shown(), blocks, state);
      if (words) assert.equal(await page.locator(`#${blocks[0]} .account-text`).innerText(), words, state);
    }
  });

  test("the e-mail is set as plain text, also while hidden", async () => {
    await account({ state: "signedOut", email: "<b>x</b>@example.com" });
    assert.equal(await page.locator("#email").textContent(), "<b>x</b>@example.com");
    assert.equal(await page.locator("#email b").count(), 0);
  });

  test("signed in with an empty e-mail shows only the two buttons", async () => {
    await account({ state: "signedIn", email: "" });
    assert.equal(await page.locator("#signed-in").innerText().then((t) => t.replace(/\s+/g, " ").trim()), "Dashboard Sign out");
    assert.equal(await page.locator("#dashboard").isVisible(), true);
    assert.equal(await page.locator("#sign-out").isVisible(), true);
  });

  test("a long e-mail stays on one line, ends in an ellipsis, and the buttons keep their size", async () => {
    await account({ state: "signedIn", email: "short@example.com" });
    const before = await page.locator("#sign-out").boundingBox();
    const lineHeight = (await page.locator("#email").boundingBox()).height;
    await account({ state: "signedIn", email: `${"a-very-long-name.".repeat(12)}@example.com` });
    const email = await page.locator("#email").evaluate((el) => ({
      overflow: el.scrollWidth > el.clientWidth,
      ellipsis: getComputedStyle(el).textOverflow,
      height: el.getBoundingClientRect().height,
    }));
    assert.deepEqual(email, { overflow: true, ellipsis: "ellipsis", height: lineHeight });
    const after = await page.locator("#sign-out").boundingBox();
    assert.equal(after.width, before.width);
    assert.equal(after.height, before.height);
  });

  test("the problem line: shown with text under any state, hidden for null and empty", async () => {
    const ended = "Your session ended. Please sign in again.";
    await account({ state: "signedOut", problem: ended });
    assert.deepEqual(await shown(), ["signed-out", "account-problem"]);
    assert.equal(await page.locator("#account-problem").textContent(), ended);
    await account({ state: "signedIn", email: "a@b.c", problem: "Sign-in failed." });
    assert.deepEqual(await shown(), ["signed-in", "account-problem"]);
    await account({ state: "signedOut", problem: "" });
    assert.deepEqual(await shown(), ["signed-out"]);
    await account({ state: "signedOut", problem: null });
    assert.deepEqual(await shown(), ["signed-out"]);
  });

  test("each button calls its command once and does not change the footer itself", async () => {
    const before = (await calls(page)).length;
    await account({ state: "signedOut" });
    await page.click("#sign-in");
    assert.deepEqual(await shown(), ["signed-out"]);
    await account({ state: "signingIn" });
    await page.click("#cancel-sign-in");
    await account({ state: "signedIn", email: "a@b.c" });
    await page.click("#dashboard");
    await page.click("#sign-out");
    await eventually(async () => assert.deepEqual(
      (await calls(page)).slice(before).map((c) => c.command),
      ["sign_in", "cancel_sign_in", "open_dashboard", "sign_out"],
    ));
    assert.deepEqual(await shown(), ["signed-in"]);
  });
});
