// The paper's way through the machine as a side profile (x, y): from the reel into the
// printer, past the type wheel (s = 0), along the deck, over the edge and onto the desk.
// s is centimetres of paper downstream of the head. The paper leaves towards -x, so the
// oldest letters lie to the left and the tape reads left to right.

import * as THREE from '../vendor/three.module.js';

const STEP = 0.2;

export class TapePath {
  constructor({ headX, tapeY, reel, deckEdge }) {
    // Given in the world; laid out towards +x here and mirrored when resampled.
    headX = -headX;
    deckEdge = -deckEdge;
    reel = { ...reel, x: -reel.x };
    const raw = [];
    const line = (x0, y0, x1, y1, n) => {
      for (let i = 0; i < n; i++) raw.push([x0 + ((x1 - x0) * i) / n, y0 + ((y1 - y0) * i) / n]);
    };
    const bezier = (p0, p1, p2, p3, n) => {
      for (let i = 0; i < n; i++) {
        const t = i / n;
        const u = 1 - t;
        const k = [u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t];
        raw.push([k[0] * p0[0] + k[1] * p1[0] + k[2] * p2[0] + k[3] * p3[0], k[0] * p0[1] + k[1] * p1[1] + k[2] * p2[1] + k[3] * p3[1]]);
      }
    };
    const entry = -8.2;
    const reelBottom = [reel.x, reel.y - reel.r];
    bezier(reelBottom, [reel.x + 2.5, reelBottom[1]], [entry - 2.5, tapeY], [entry, tapeY], 40);
    line(entry, tapeY, headX, tapeY, 60);
    const headIndex = raw.length;
    line(headX, tapeY, deckEdge, tapeY, 120);
    const drop = [deckEdge + 7.5, 0.035];
    bezier([deckEdge, tapeY], [deckEdge + 3.2, tapeY], [drop[0] - 3.6, drop[1]], drop, 80);
    const deskIndex = raw.length;
    // The paper lies on the desk a little past what the machine keeps, then ends.
    line(drop[0], drop[1], drop[0] + 52, drop[1], 120);
    raw.push([drop[0] + 52, drop[1]]);

    const cum = [0];
    for (let i = 1; i < raw.length; i++) cum.push(cum[i - 1] + Math.hypot(raw[i][0] - raw[i - 1][0], raw[i][1] - raw[i - 1][1]));
    const s0 = cum[headIndex];
    this.start = -s0;
    this.length = cum[cum.length - 1] - s0;
    // Where the paper comes to lie on the desk.
    this.desk = cum[deskIndex] - s0;

    // Resample evenly so a position s is found by index.
    const count = Math.floor((this.length - this.start) / STEP) + 1;
    this.xs = new Float32Array(count);
    this.ys = new Float32Array(count);
    let j = 0;
    for (let i = 0; i < count; i++) {
      const target = this.start + i * STEP + s0;
      while (j < cum.length - 2 && cum[j + 1] < target) j++;
      const f = Math.min(1, Math.max(0, (target - cum[j]) / (cum[j + 1] - cum[j] || 1)));
      this.xs[i] = -(raw[j][0] + (raw[j + 1][0] - raw[j][0]) * f);
      this.ys[i] = raw[j][1] + (raw[j + 1][1] - raw[j][1]) * f;
    }
    this.count = count;
  }

  at(s) {
    const f = Math.min(Math.max((s - this.start) / STEP, 0), this.count - 1.0001);
    const i = Math.floor(f);
    const k = f - i;
    const x = this.xs[i] + (this.xs[i + 1] - this.xs[i]) * k;
    const y = this.ys[i] + (this.ys[i + 1] - this.ys[i]) * k;
    const angle = Math.atan2(this.ys[i + 1] - this.ys[i], this.xs[i + 1] - this.xs[i]);
    return { x, y, angle };
  }

  // A flat ribbon along the path, u in paper tiles of `period` cm, v across the width.
  stripGeometry(width, period) {
    const n = this.count;
    const pos = new Float32Array(n * 6);
    const nor = new Float32Array(n * 6);
    const uv = new Float32Array(n * 4);
    for (let i = 0; i < n; i++) {
      const s = this.start + i * STEP;
      const { angle } = this.at(s);
      const nx = Math.sin(angle); // up, for paper travelling towards -x
      const ny = -Math.cos(angle);
      for (let side = 0; side < 2; side++) {
        const o = (i * 2 + side) * 3;
        pos[o] = this.xs[i];
        pos[o + 1] = this.ys[i];
        pos[o + 2] = side ? width / 2 : -width / 2;
        nor[o] = nx;
        nor[o + 1] = ny;
        nor[o + 2] = 0;
        uv[(i * 2 + side) * 2] = s / period;
        uv[(i * 2 + side) * 2 + 1] = side;
      }
    }
    const index = [];
    for (let i = 0; i < n - 1; i++) {
      const a = i * 2;
      index.push(a, a + 2, a + 1, a + 1, a + 2, a + 3);
    }
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(pos, 3));
    g.setAttribute('normal', new THREE.BufferAttribute(nor, 3));
    g.setAttribute('uv', new THREE.BufferAttribute(uv, 2));
    g.setIndex(index);
    return g;
  }

  // Index count that draws the ribbon up to s = cut (the whole ribbon for Infinity).
  indexCountUpTo(cut) {
    const quads = Math.floor((Math.min(cut, this.length) - this.start) / STEP);
    return Math.max(0, Math.min(this.count - 1, quads)) * 6;
  }
}
