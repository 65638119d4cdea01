// Contrast as a reader sees it, from the page's own computed colours: every
// colour (named, rgb(), color-mix() results, with alpha) is painted in a
// canvas of the page over the layers under it, and the pixel read back.

// Runs in the page. "texts": every visible text below `minimum`, as
// [{ what, text, fg, bg, ratio }]. "edges": for each element of `selector`,
// the better of its fill's and its border's contrast with what lies under it.
function measure({ kind, minimum, selector }) {
  const ctx = new OffscreenCanvas(1, 1).getContext("2d", { willReadFrequently: true });
  const paint = (colours) => {
    ctx.globalCompositeOperation = "copy";
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, 1, 1);
    ctx.globalCompositeOperation = "source-over";
    for (const c of colours) {
      ctx.fillStyle = c;
      ctx.fillRect(0, 0, 1, 1);
    }
    return [...ctx.getImageData(0, 0, 1, 1).data].slice(0, 3);
  };
  const channel = (v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
  };
  // The backgrounds painted under an element's content, from the page down.
  const under = (el, { own = true } = {}) => {
    const chain = [];
    for (let e = own ? el : el.parentElement; e; e = e.parentElement) chain.unshift(getComputedStyle(e).backgroundColor);
    return chain;
  };
  const seen = (el) => {
    if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return false;
    for (let e = el; e; e = e.parentElement) if (Number(getComputedStyle(e).opacity) < 1) return false;
    return true;
  };
  const name = (el) => (el.id ? `#${el.id}` : `${el.tagName.toLowerCase()}.${[...el.classList].join(".")}`);

  if (kind === "edges") {
    return [...document.querySelectorAll(selector)].map((el) => {
      const style = getComputedStyle(el);
      const layers = under(el, { own: false });
      const bg = paint(layers);
      const fill = ratio(paint([...layers, style.backgroundColor]), bg);
      const border = parseFloat(style.borderTopWidth) >= 1 ? ratio(paint([...layers, style.borderTopColor]), bg) : 1;
      return { what: el.getAttribute("aria-label") ?? name(el), best: Math.max(fill, border) };
    });
  }
  const found = [];
  for (const el of document.body.querySelectorAll("*")) {
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join("").trim();
    if (!own || !seen(el) || el.closest(":disabled")) continue;
    const layers = under(el);
    const bg = paint(layers);
    const fg = paint([...layers, getComputedStyle(el).color]);
    const r = ratio(fg, bg);
    if (r < minimum) found.push({ what: name(el), text: own, fg: fg.join(","), bg: bg.join(","), ratio: r });
  }
  return found;
}

export function lowContrastTexts(page, minimum = 4.5) {
  return page.evaluate(measure, { kind: "texts", minimum });
}

export function edgeContrasts(page, selector) {
  return page.evaluate(measure, { kind: "edges", selector });
}
