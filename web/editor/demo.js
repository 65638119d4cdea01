// Outside the shell the editor runs as a demonstration: a sample screenshot,
// a sample stamp, and Done and Cancel that only say what they would do.

function pngBytes(canvas) {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png")).then((b) => b.arrayBuffer());
}

function samplePicture() {
  const c = document.createElement("canvas");
  c.width = 1200;
  c.height = 760;
  const ctx = c.getContext("2d");
  const sky = ctx.createLinearGradient(0, 0, 0, c.height);
  sky.addColorStop(0, "#dfe6ff");
  sky.addColorStop(1, "#f7f1ea");
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, c.width, c.height);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(120, 110, 960, 540);
  ctx.fillStyle = "#5b4bff";
  ctx.fillRect(120, 110, 960, 56);
  ctx.fillStyle = "#17171a";
  ctx.font = '600 40px system-ui, -apple-system, "Segoe UI", sans-serif';
  ctx.fillText("A sample screenshot", 170, 250);
  ctx.font = '24px system-ui, -apple-system, "Segoe UI", sans-serif';
  ctx.fillStyle = "#6b6b76";
  ["Mark it up with arrows, boxes and text.", "Blur what should stay private.", "Trim it, then add your watermark."]
    .forEach((line, i) => ctx.fillText(line, 170, 320 + i * 44));
  ctx.fillStyle = "#01a4a6";
  ctx.beginPath();
  ctx.arc(900, 480, 90, 0, 2 * Math.PI);
  ctx.fill();
  return pngBytes(c);
}

function sampleStamp() {
  const font = '600 64px system-ui, -apple-system, "Segoe UI", sans-serif';
  const c = document.createElement("canvas");
  const measure = c.getContext("2d");
  measure.font = font;
  c.width = Math.ceil(measure.measureText("Davodo Ruvo").width) + 28;
  c.height = 124;
  const ctx = c.getContext("2d");
  ctx.font = font;
  ctx.textBaseline = "middle";
  ctx.lineJoin = "round";
  ctx.strokeStyle = "rgba(0, 0, 0, 0.55)";
  ctx.lineWidth = 5;
  ctx.strokeText("Davodo Ruvo", 14, 62);
  ctx.fillStyle = "#ffffff";
  ctx.fillText("Davodo Ruvo", 14, 62);
  return pngBytes(c);
}

export const demoApi = {
  picture: samplePicture,
  stamp: sampleStamp,
  done: async (bytes) => `Demonstration: Done would send this ${bytes.byteLength}-byte picture to Davodo Ruvo and copy its link.`,
  cancel: () => "Demonstration: Cancel would close the editor without sharing.",
};
