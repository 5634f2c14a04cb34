// Images the machine needs, drawn on canvases so that the page ships no picture files.
// Every random detail comes from a fixed seed: the same picture on every load.

function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function canvas(w, h) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

export const INK = '#1d2433';
// Printed letters in a proportional face: in a monospaced one O and 0 are the same narrow ring.
// The face ships in the page folder (index.html's @font-face); main.js loads it before drawing.
export const GLYPH_FONT = '"Inter", sans-serif';
export const PLATE_FONT = '"Inter", sans-serif';
export const PAGE_FONTS = [`600 70px ${PLATE_FONT}`];

export function paperFibreCanvas() {
  const c = canvas(512, 128);
  const g = c.getContext('2d');
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, c.width, c.height);
  const rnd = seeded(7);
  for (let i = 0; i < 1400; i++) {
    const x = rnd() * c.width;
    const y = rnd() * c.height;
    const len = 2 + rnd() * 9;
    const a = (rnd() - 0.5) * 0.9;
    const shade = 200 + Math.floor(rnd() * 40);
    g.strokeStyle = `rgba(${shade},${shade - 6},${shade - 16},${0.18 + rnd() * 0.2})`;
    g.lineWidth = 0.6 + rnd() * 0.6;
    for (const dx of [0, -c.width, c.width]) {
      g.beginPath();
      g.moveTo(x + dx, y);
      g.lineTo(x + dx + Math.cos(a) * len, y + Math.sin(a) * len);
      g.stroke();
    }
  }
  // Slightly darker edges where the paper was slit.
  const edge = g.createLinearGradient(0, 0, 0, c.height);
  edge.addColorStop(0, 'rgba(150,140,120,0.35)');
  edge.addColorStop(0.06, 'rgba(150,140,120,0)');
  edge.addColorStop(0.94, 'rgba(150,140,120,0)');
  edge.addColorStop(1, 'rgba(150,140,120,0.35)');
  g.fillStyle = edge;
  g.fillRect(0, 0, c.width, c.height);
  return c;
}

export function reelSideCanvas() {
  const c = canvas(512, 512);
  const g = c.getContext('2d');
  const rnd = seeded(11);
  g.fillStyle = '#f1ece2';
  g.fillRect(0, 0, 512, 512);
  for (let r = 255; r > 60; r -= 1.4) {
    const v = 225 + Math.floor(rnd() * 22);
    g.strokeStyle = `rgba(${v},${v - 5},${v - 14},0.8)`;
    g.lineWidth = 0.9;
    g.beginPath();
    g.arc(256, 256, r, 0, Math.PI * 2);
    g.stroke();
  }
  g.fillStyle = '#8d8a84';
  g.beginPath();
  g.arc(256, 256, 62, 0, Math.PI * 2);
  g.fill();
  return c;
}

// White in the middle fading to black: an alpha map for soft shadows.
export function radialCanvas(color = null) {
  const c = canvas(256, 256);
  const g = c.getContext('2d');
  if (color) {
    const r = g.createRadialGradient(128, 128, 0, 128, 128, 128);
    r.addColorStop(0, color);
    r.addColorStop(0.25, color + '88');
    r.addColorStop(1, color + '00');
    g.fillStyle = r;
    g.fillRect(0, 0, 256, 256);
    return c;
  }
  g.fillStyle = '#000';
  g.fillRect(0, 0, 256, 256);
  g.filter = 'blur(22px)';
  g.fillStyle = '#fff';
  g.beginPath();
  g.roundRect ? g.roundRect(48, 58, 160, 140, 30) : g.rect(48, 58, 160, 140);
  g.fill();
  return c;
}

export function plateCanvas(text) {
  const c = canvas(1024, 136);
  const g = c.getContext('2d');
  const rnd = seeded(3);
  const base = g.createLinearGradient(0, 0, 0, c.height);
  base.addColorStop(0, '#d9dce0');
  base.addColorStop(0.5, '#c4c8cd');
  base.addColorStop(1, '#b3b7bd');
  g.fillStyle = base;
  g.fillRect(0, 0, c.width, c.height);
  for (let i = 0; i < 500; i++) {
    const y = rnd() * c.height;
    const v = 150 + Math.floor(rnd() * 100);
    g.strokeStyle = `rgba(${v},${v},${v + 4},0.25)`;
    g.lineWidth = 0.7;
    g.beginPath();
    g.moveTo(0, y);
    g.lineTo(c.width, y + (rnd() - 0.5) * 2);
    g.stroke();
  }
  g.font = `600 70px ${PLATE_FONT}`;
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  const spaced = Array.from(text).join('\u2009\u2009');
  g.fillStyle = 'rgba(255,255,255,0.7)';
  g.fillText(spaced, c.width / 2 + 1, c.height / 2 + 3);
  g.fillStyle = '#3b3f46';
  g.fillText(spaced, c.width / 2, c.height / 2 + 1);
  return c;
}

const glyphCanvasCache = new Map();

// One printed letter (or prosign) in ink; the caller places it by its aspect.
export function inkCanvas(text) {
  if (glyphCanvasCache.has(text)) return glyphCanvasCache.get(text);
  const h = 128;
  const probe = canvas(8, 8).getContext('2d');
  const font = `600 112px ${GLYPH_FONT}`;
  probe.font = font;
  const w = Math.max(64, Math.ceil(probe.measureText(text).width) + 28);
  const c = canvas(w, h);
  const g = c.getContext('2d');
  g.font = font;
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillStyle = INK;
  g.globalAlpha = 0.92;
  g.fillText(text, w / 2, h / 2 + 4);
  const out = { canvas: c, aspect: w / h };
  glyphCanvasCache.set(text, out);
  return out;
}

// Which of a ghost's marks are dits. The marks are a code's elements one unit apart, so the
// narrowest gap is the unit and a dit is shorter than two of them; a lone mark is E's dit or
// T's dah.
export function ghostDits(ghost) {
  const marks = ghost.marks;
  if (marks.length === 1) {
    if (ghost.text === 'E') return [true];
    if (ghost.text === 'T') return [false];
    // Between the longest dit and the shortest dah the guide's units allow.
    return [marks[0][1] - marks[0][0] < 0.874];
  }
  const sorted = [...marks].sort((a, b) => a[0] - b[0]);
  let unit = Infinity;
  for (let k = 1; k < sorted.length; k++) unit = Math.min(unit, sorted[k][0] - sorted[k - 1][1]);
  return marks.map(([lo, hi]) => hi - lo < 2 * unit);
}

// The guide strip: where the learner's marks should fall, with its label beyond them.
export function ghostCanvas(ghost, maxLength) {
  const pxPerCm = 96;
  const width = 1.15;
  const far = ghost.marks.reduce((m, [, hi]) => Math.max(m, hi), 0);
  const probe = canvas(8, 8).getContext('2d');
  const font = `600 ${Math.round(0.62 * pxPerCm)}px ${GLYPH_FONT}`;
  probe.font = font;
  const labelCm = ghost.text ? probe.measureText(ghost.text).width / pxPerCm + 0.5 : 0;
  const length = Math.min(maxLength, Math.max(2, far + 0.5 + labelCm));
  const c = canvas(Math.ceil(length * pxPerCm), Math.ceil(width * pxPerCm));
  const g = c.getContext('2d');
  const H = c.height;
  const round = (x, y, w, h, r) => {
    g.beginPath();
    if (g.roundRect) g.roundRect(x, y, w, h, r);
    else g.rect(x, y, w, h);
  };
  round(2, 2, c.width - 4, H - 4, H * 0.22);
  g.fillStyle = 'rgba(255,255,255,0.62)';
  g.fill();
  g.lineWidth = 3;
  g.strokeStyle = 'rgba(47,111,214,0.45)';
  g.stroke();
  g.fillStyle = 'rgba(47,111,214,0.88)';
  const dits = ghostDits(ghost);
  const h = H * 0.32;
  ghost.marks.forEach(([lo, hi], k) => {
    // The head is at the strip's right end; paper runs to the left.
    const x1 = c.width - lo * pxPerCm;
    const x0 = Math.min(x1 - 6, c.width - hi * pxPerCm);
    if (dits[k]) {
      // A dit is a round dot in the middle of its time, so it never reads as a short dash.
      g.beginPath();
      g.arc((x0 + x1) / 2, H / 2, h / 2, 0, 2 * Math.PI);
    } else {
      round(x0, H / 2 - h / 2, x1 - x0, h, h / 2);
    }
    g.fill();
  });
  if (ghost.text) {
    g.font = font;
    g.textBaseline = 'middle';
    g.textAlign = 'right';
    g.fillText(ghost.text, c.width - (far + 0.4) * pxPerCm, H / 2 + 3);
  }
  return { canvas: c, length, width };
}
