// The edit as a list of steps: shapes, trims and at most one watermark.

export function shapeStep(shape) {
  return { kind: "shape", shape };
}

export function cropStep(area) {
  return { kind: "crop", area };
}

// What is shown and exported: the last trim, else the whole picture.
export function currentView(steps, picture) {
  for (let i = steps.length - 1; i >= 0; i--) if (steps[i].kind === "crop") return steps[i].area;
  return { x: 0, y: 0, width: picture.width, height: picture.height };
}

export function watermarkPlace(steps) {
  return steps.find((s) => s.kind === "watermark")?.place ?? null;
}

// Moves the watermark to `place` (to the end of the list), or removes it for null.
export function placeWatermark(steps, place) {
  const rest = steps.filter((s) => s.kind !== "watermark");
  return place === null ? rest : [...rest, { kind: "watermark", place }];
}
