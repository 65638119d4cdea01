// Calls the program through window.__RUVO__ in every way a page can, then
// reports what came back with the command "report".
(async () => {
  const R = window.__RUVO__;
  const results = {};
  const attempt = async (name, run) => {
    try {
      results[name] = await run();
    } catch (e) {
      results[name] = { rejected: e };
    }
  };
  await attempt("json", () => R.invoke("echo", { text: "hé \"quoted\" \\ ✓", n: [1, 2, 3], nested: { ok: true } }));
  await attempt("array", () => R.invoke("echo", [1, "two", null]));
  await attempt("noArgs", () => R.invoke("echo"));
  await attempt("bytes", async () => {
    const sent = new Uint8Array(3 * 1024 * 1024 + 17);
    for (let i = 0; i < sent.length; i++) sent[i] = (i * 31 + 7) & 255;
    const back = await R.invoke("echo", sent);
    const got = new Uint8Array(back);
    return { isArrayBuffer: back instanceof ArrayBuffer, length: got.length, same: got.every((v, i) => v === sent[i]) };
  });
  await attempt("view", async () => {
    // Only the view's own bytes travel, not the whole buffer under it.
    const buffer = new Uint8Array([9, 1, 2, 3, 9]).buffer;
    return Array.from(new Uint8Array(await R.invoke("echo", new Uint8Array(buffer, 1, 3))));
  });
  await attempt("blob", async () => Array.from(new Uint8Array(await R.invoke("echo", new Blob([new Uint8Array([4, 5])])))));
  await attempt("emptyBytes", async () => (await R.invoke("echo", new ArrayBuffer(0))).byteLength);
  await attempt("reject", () => R.invoke("reject_me", {}));
  await attempt("unknown", () => R.invoke("no_such_command", {}));
  await attempt("dropped", () => R.invoke("drop", {}));
  await attempt("later", () => R.invoke("later", {}));
  await attempt("laterBytes", async () => Array.from(new Uint8Array(await R.invoke("later_bytes", {}))));
  await attempt("listen", async () => typeof (await R.listen("state-changed", () => {})));
  await attempt("ownPage", async () => {
    const r = await fetch("ruvo://localhost/index.html");
    return { status: r.status, type: r.headers.get("Content-Type"), html: (await r.text()).includes("<html") };
  });
  await attempt("missingPage", () => fetch("ruvo://localhost/no-such-page.js").then(() => "loaded", () => "failed"));
  await attempt("frozen", () => {
    try {
      window.__RUVO__ = null;
    } catch (e) {}
    return window.__RUVO__ === R && Object.isFrozen(R);
  });
  await R.invoke("report", results);
})();
