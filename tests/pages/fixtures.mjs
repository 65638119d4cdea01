// Views as the program sends them, for the main page tests.

export function makeView(overrides = {}) {
  return {
    areaShortcut: "Alt+Shift+S",
    areaShortcutOk: true,
    areaShortcutStatus: "registered",
    areaShortcutChosen: false,
    fullShortcut: "Alt+Shift+F",
    fullShortcutOk: true,
    fullShortcutStatus: "registered",
    fullShortcutChosen: false,
    videoAvailable: true,
    videoSeconds: 7,
    videoShortcut: "Alt+Shift+V",
    videoShortcutOk: true,
    videoShortcutStatus: "registered",
    videoShortcutChosen: false,
    annotateShortcut: "Alt+Shift+A",
    annotateShortcutOk: true,
    annotateShortcutStatus: "registered",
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
