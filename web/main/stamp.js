// The stamp picture: the watermark's text and logo drawn once here, then put
// onto screenshots by the editor exactly as drawn.

export const WATERMARK_FONT = '600 64px system-ui, -apple-system, "Segoe UI", sans-serif';
export const STAMP_HEIGHT = 124;
export const STAMP_PADDING = 14;
export const LOGO_BOX_HEIGHT = 96;
export const LOGO_MAX_WIDTH = 480;
export const STAMP_GAP = 26;
export const TEXT_CENTRE_Y = 62;

const PREVIEW_WIDTH = 640;
const PREVIEW_HEIGHT = 150;

// Where everything goes, or null when there is neither text nor logo.
// textWidth: measured width (0 for none); logo: {width, height} natural size or null.
export function stampLayout(textWidth, logo) {
  const hasText = textWidth > 0;
  const hasLogo = Boolean(logo) && logo.width > 0 && logo.height > 0;
  if (!hasText && !hasLogo) return null;
  let logoWidth = 0;
  let logoHeight = 0;
  if (hasLogo) {
    logoWidth = Math.min(Math.round((logo.width / logo.height) * LOGO_BOX_HEIGHT), LOGO_MAX_WIDTH);
    logoHeight = Math.round((logoWidth * logo.height) / logo.width);
  }
  const textX = STAMP_PADDING + (hasLogo ? logoWidth + STAMP_GAP : 0);
  const width = hasText
    ? Math.ceil(textX + textWidth + STAMP_PADDING)
    : Math.ceil(textX - STAMP_GAP + STAMP_PADDING);
  return {
    width,
    height: STAMP_HEIGHT,
    logo: hasLogo
      ? { x: STAMP_PADDING, y: STAMP_PADDING + Math.round((LOGO_BOX_HEIGHT - logoHeight) / 2), width: logoWidth, height: logoHeight }
      : null,
    text: hasText ? { x: textX, y: TEXT_CENTRE_Y } : null,
  };
}

export function measureText(text) {
  if (text === "") return 0;
  const ctx = document.createElement("canvas").getContext("2d");
  ctx.font = WATERMARK_FONT;
  return Math.ceil(ctx.measureText(text).width);
}

// Draws the stamp for the trimmed text and the logo picture; null when there is none.
export function renderStamp(text, logoPicture) {
  const trimmed = text.trim();
  const logoSize = logoPicture ? { width: logoPicture.naturalWidth, height: logoPicture.naturalHeight } : null;
  const layout = stampLayout(measureText(trimmed), logoSize);
  if (!layout) return null;
  const canvas = document.createElement("canvas");
  canvas.width = layout.width;
  canvas.height = layout.height;
  const ctx = canvas.getContext("2d");
  if (layout.logo) {
    const { x, y, width, height } = layout.logo;
    ctx.drawImage(logoPicture, x, y, width, height);
  }
  if (layout.text) {
    ctx.font = WATERMARK_FONT;
    ctx.textBaseline = "middle";
    ctx.lineJoin = "round";
    ctx.shadowColor = "rgba(0, 0, 0, 0.6)";
    ctx.shadowBlur = 8;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 2;
    ctx.strokeStyle = "rgba(0, 0, 0, 0.55)";
    ctx.lineWidth = 5;
    ctx.strokeText(trimmed, layout.text.x, layout.text.y);
    ctx.shadowColor = "transparent";
    ctx.fillStyle = "#ffffff";
    ctx.fillText(trimmed, layout.text.x, layout.text.y);
  }
  return canvas;
}

// The stamp's PNG as base64, without the data-URL prefix.
export function stampBase64(stamp) {
  const url = stamp.toDataURL("image/png");
  return url.slice(url.indexOf(",") + 1);
}

export function previewScale(stamp) {
  return Math.min((PREVIEW_WIDTH - 24) / stamp.width, (PREVIEW_HEIGHT - 16) / stamp.height, 0.5);
}

// Half light, half dark, the stamp centred across both.
export function drawPreview(preview, stamp) {
  const ctx = preview.getContext("2d");
  ctx.clearRect(0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT);
  ctx.fillStyle = "#f2f2f4";
  ctx.fillRect(0, 0, PREVIEW_WIDTH / 2, PREVIEW_HEIGHT);
  ctx.fillStyle = "#2a2a30";
  ctx.fillRect(PREVIEW_WIDTH / 2, 0, PREVIEW_WIDTH / 2, PREVIEW_HEIGHT);
  const scale = previewScale(stamp);
  const w = stamp.width * scale;
  const h = stamp.height * scale;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(stamp, (PREVIEW_WIDTH - w) / 2, (PREVIEW_HEIGHT - h) / 2, w, h);
}
