// The machine as the host describes it: a pure value driven by commands and a clock.
// Nothing here touches the DOM or WebGL, so the exporter can replay it by video time.

import { FRAMINGS, blendPose } from './framings.js';
import { FINISHES } from './finishes.js';

export const PAPER_SPEED = 4.6; // cm/s while the motor runs
// Feeds arrive every tick while the paper moves; a lost stop must not run the paper off forever.
const MAX_EXTRAPOLATION = 1.5; // s
const KEEP_BEHIND = 90; // cm of paper kept behind the head; the host itself keeps 60
const LEVER_TRAVEL = 0.028; // s for the lever to reach its stop
const CAMERA_MOVE = 0.9; // s for a framing change
const LIGHT_FADE = 0.25; // s between lamp modes
const MAX_GLYPH_LENGTH = 12;

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const smooth = (x) => (x <= 0 ? 0 : x >= 1 ? 1 : x * x * (3 - 2 * x));

// Reads one command object into a checked plain value, or null when it is malformed.
export function readCommand(raw) {
  if (!isObject(raw) || typeof raw.op !== 'string') return null;
  switch (raw.op) {
    case 'press':
      if (raw.probe === undefined) return { op: 'press', probe: null };
      return Number.isInteger(raw.probe) ? { op: 'press', probe: raw.probe } : null;
    case 'release':
    case 'clearTape':
    case 'clearGhost':
      return { op: raw.op };
    case 'markStart':
    case 'markEnd':
      return isNumber(raw.cm) ? { op: raw.op, cm: raw.cm } : null;
    case 'glyph':
      if (!isNumber(raw.cm) || typeof raw.text !== 'string') return null;
      return { op: 'glyph', cm: raw.cm, text: Array.from(raw.text).slice(0, MAX_GLYPH_LENGTH).join('') };
    case 'feed':
      return isNumber(raw.cm) && isNumber(raw.rate) && raw.rate >= 0 ? { op: 'feed', cm: raw.cm, rate: raw.rate } : null;
    case 'finish':
      return typeof raw.id === 'string' && Object.hasOwn(FINISHES, raw.id) ? { op: 'finish', id: raw.id } : null;
    case 'light':
      return raw.mode === 'breathe' || raw.mode === 'lit' || raw.mode === 'dim' ? { op: 'light', mode: raw.mode } : null;
    case 'frame':
      return typeof raw.name === 'string' && Object.hasOwn(FRAMINGS, raw.name) ? { op: 'frame', name: raw.name } : null;
    case 'view':
      return raw.reset === true ? { op: 'view' } : null;
    case 'ghost': {
      if (!Array.isArray(raw.marks) || typeof raw.text !== 'string') return null;
      const marks = [];
      for (const m of raw.marks) {
        if (!Array.isArray(m) || m.length !== 2 || !isNumber(m[0]) || !isNumber(m[1])) return null;
        // Written upper bound first; order them here so either way draws the same.
        marks.push([Math.min(m[0], m[1]), Math.max(m[0], m[1])]);
      }
      return { op: 'ghost', marks, text: Array.from(raw.text).slice(0, 40).join('') };
    }
    default:
      return null;
  }
}

export class MachineState {
  constructor() {
    this.finish = 'silver';
    this.lever = { down: false, at: -Infinity, from: 0 };
    this.light = { mode: 'breathe', at: -Infinity, from: 0 };
    this.camera = { name: 'hero', at: -Infinity, from: FRAMINGS.hero };
    this.viewResets = 0;
    this.ghost = null;
    this.probes = [];
    this.clearPaper();
    this.feed = { cm: 0, rate: 0, at: 0 };
    this.paperRevision = 0;
  }

  clearPaper() {
    this.marks = []; // { start, end } with end null while the mark is open
    this.glyphs = []; // { text, cm }
    this.lastGlyphCm = -Infinity;
    this.feedFloor = -Infinity;
  }

  // Applies a batch in order; a bad entry is skipped alone. Returns how many were applied.
  applyAll(batch, now) {
    if (!Array.isArray(batch)) return 0;
    let applied = 0;
    for (const raw of batch) {
      let cmd = null;
      try {
        cmd = readCommand(raw);
      } catch {
        cmd = null; // a hostile getter or proxy
      }
      if (cmd && this.apply(cmd, now)) applied++;
    }
    return applied;
  }

  apply(cmd, now) {
    switch (cmd.op) {
      case 'press':
      case 'release': {
        const down = cmd.op === 'press';
        if (cmd.op === 'press' && cmd.probe !== null) this.probes.push({ id: cmd.probe, receivedAt: now });
        if (this.lever.down !== down) this.lever = { down, at: now, from: this.leverAt(now) };
        return true;
      }
      case 'markStart': {
        const open = this.openMark();
        const last = this.marks.length ? this.marks[this.marks.length - 1] : null;
        if (open || (last && cmd.cm < last.end)) return false;
        this.marks.push({ start: cmd.cm, end: null });
        this.paperRevision++;
        return true;
      }
      case 'markEnd': {
        const open = this.openMark();
        if (!open || cmd.cm < open.start) return false;
        open.end = cmd.cm;
        this.paperRevision++;
        return true;
      }
      case 'glyph':
        if (cmd.cm < this.lastGlyphCm) return false;
        this.lastGlyphCm = cmd.cm;
        this.glyphs.push({ text: cmd.text, cm: cmd.cm });
        this.paperRevision++;
        return true;
      case 'feed':
        if (cmd.cm < this.feedFloor) return false;
        this.feedFloor = cmd.cm;
        this.feed = { cm: cmd.cm, rate: cmd.rate, at: now };
        this.prune();
        return true;
      case 'finish':
        this.finish = cmd.id;
        return true;
      case 'light':
        if (this.light.mode !== cmd.mode) this.light = { mode: cmd.mode, at: now, from: this.lampAt(now) };
        return true;
      case 'frame':
        this.camera = { name: cmd.name, at: now, from: this.poseAt(now) };
        return true;
      case 'view':
        this.viewResets++;
        return true;
      case 'ghost':
        this.ghost = { marks: cmd.marks, text: cmd.text };
        return true;
      case 'clearGhost':
        this.ghost = null;
        return true;
      case 'clearTape':
        // A cleared tape may be a new paper whose positions start again from zero.
        this.clearPaper();
        this.paperRevision++;
        return true;
      default:
        return false;
    }
  }

  // A plain copy of what the commands have set, for checks from outside; changing it changes
  // nothing here.
  snapshot() {
    return {
      leverDown: this.lever.down,
      feedCm: this.feed.cm,
      marks: this.marks.map((m) => ({ start: m.start, end: m.end })),
      glyphs: this.glyphs.map((g) => ({ text: g.text, cm: g.cm })),
      finish: this.finish,
      framing: this.camera.name,
    };
  }

  openMark() {
    const last = this.marks[this.marks.length - 1];
    return last && last.end === null ? last : null;
  }

  prune() {
    const limit = this.feed.cm - KEEP_BEHIND;
    let i = 0;
    while (i < this.marks.length && this.marks[i].end !== null && this.marks[i].end < limit) i++;
    if (i) this.marks.splice(0, i);
    let j = 0;
    while (j < this.glyphs.length && this.glyphs[j].cm < limit) j++;
    if (j) this.glyphs.splice(0, j);
  }

  // Finishes every running transition, for a picture of the machine at rest.
  settle() {
    this.lever = { ...this.lever, at: -Infinity };
    this.light = { ...this.light, at: -Infinity };
    this.camera = { ...this.camera, at: -Infinity };
  }

  paperAt(now) {
    const dt = Math.min(Math.max(now - this.feed.at, 0), MAX_EXTRAPOLATION);
    return this.feed.cm + this.feed.rate * dt;
  }

  // 0 up, 1 down.
  leverAt(now) {
    const target = this.lever.down ? 1 : 0;
    const k = smooth((now - this.lever.at) / LEVER_TRAVEL);
    return this.lever.from + (target - this.lever.from) * k;
  }

  lampAt(now) {
    const level = lampLevel(this.light.mode, now);
    const k = smooth((now - this.light.at) / LIGHT_FADE);
    return this.light.from + (level - this.light.from) * k;
  }

  poseAt(now) {
    const k = smooth((now - this.camera.at) / CAMERA_MOVE);
    return blendPose(this.camera.from, FRAMINGS[this.camera.name], k);
  }

  cameraMoving(now) {
    return now - this.camera.at < CAMERA_MOVE;
  }

  leverMoving(now) {
    return now - this.lever.at < LEVER_TRAVEL;
  }
}

// A slow breath, so a waiting machine looks alive: the lamp's level goes from low to high and
// back in a period of s.
export const BREATH = Object.freeze({ low: 0.2, high: 0.38, period: 4.2 });

// The breath is shown at rest in steps of an equal share of its swing, on the same curve; the
// slow turns at its low and high then take few steps. Each step costs a composition of the
// page, so on software GL it takes fewer, larger steps. `steps` from low to high.
export const BREATH_STEPS = Object.freeze({ gpu: 6, software: 3 });

// The time of the first step after t, in s.
export function breathStepAfter(t, steps = BREATH_STEPS.gpu) {
  const n = steps;
  const start = Math.floor(t / BREATH.period) * BREATH.period;
  for (let cycle = 0; cycle < 2; cycle++) {
    for (let k = 1; k <= 2 * n; k++) {
      const rising = k <= n;
      const theta = rising ? Math.acos(1 - (2 * k) / n) : 2 * Math.PI - Math.acos(1 - (2 * (2 * n - k)) / n);
      const at = start + (cycle + theta / (2 * Math.PI)) * BREATH.period;
      if (at > t) return at;
    }
  }
  return t + BREATH.period / (2 * n); // not reached
}

export function lampLevel(mode, now) {
  if (mode === 'lit') return 1;
  if (mode === 'dim') return 0.06;
  return BREATH.low + (BREATH.high - BREATH.low) * (0.5 - 0.5 * Math.cos((now * 2 * Math.PI) / BREATH.period));
}
