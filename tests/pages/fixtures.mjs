// Views as the program sends them, for the main page tests.

export function makeView(overrides = {}) {
  return {
    areaShortcut: "⌥⇧S",
    areaShortcutOk: true,
    areaShortcutChosen: false,
    fullShortcut: "⌥⇧F",
    fullShortcutOk: true,
    fullShortcutChosen: false,
    videoAvailable: true,
    videoSeconds: 7,
    videoShortcut: "⌥⇧V",
    videoShortcutOk: true,
    videoShortcutChosen: false,
    annotateShortcut: "⌥⇧A",
    annotateShortcutOk: true,
    annotateShortcutChosen: false,
    printScreenOk: null,
    openAfter: false,
    uploading: false,
    notice: null,
    account: { state: "signedOut", email: "", problem: null },
    history: [],
    ...overrides,
  };
}

export function makeItem(overrides = {}) {
  return {
    id: 1,
    url: "http://127.0.0.1:9/never-read",
    imageUrl: "/no-such-thumbnail.png",
    width: 1440,
    height: 900,
    takenAt: Date.UTC(2024, 4, 17, 9, 30),
    video: false,
    ...overrides,
  };
}
