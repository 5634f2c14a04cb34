import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { launch, openPage, waitForPost, displayFrames } from './harness.mjs';
import { BREATH, BREATH_STEPS, breathStepAfter } from '../../web/src/state.js';

const PERIOD = BREATH.period;
// The phase (s) at which the breath has risen by `share` of its swing.
const phase = (share) => (Math.acos(1 - 2 * share) / (2 * Math.PI)) * PERIOD;
// Levels as shares of the swing: the low and the high are drawn exactly; a third, a step on GPU and
// on software GL alike, is shown as a fade between the low and the middle.
const LEVELS = { low: 0, third: 1 / 3, high: 1 };
const VIEW = { width: 480, height: 330 };
const BASE = PERIOD * 100; // far on: the camera's first move and the lamp's first fade are over
// How long a frame the test asked for may take: software GL beside a busy machine's other work
// once took over 10 s for the first at a new time. Only a failing run waits this out.
const FRAME_WAIT = 30000;

// A clock the test moves, counts of the page's frames and of WebGL draws, and a hold on frames.
function instrument() {
  let now = 0;
  performance.now = () => now;
  // The clock moved, the page's loop is woken at once, where at rest it would wait for the wall
  // clock's next step: a page shown again runs a frame, at rest a step of the breath.
  window.__setNow = (t) => {
    now = t;
    document.dispatchEvent(new Event('visibilitychange'));
  };
  window.__frames = 0;
  window.__drawingFrames = 0;
  window.__draws = 0;
  window.__held = null; // while a list, frames asked for wait in it
  const request = window.requestAnimationFrame.bind(window);
  const frame = (f) => request((t) => {
    if (window.__held) {
      window.__held.push(f);
      return;
    }
    window.__frames += 1;
    const draws = window.__draws;
    f(t);
    if (window.__draws > draws) window.__drawingFrames += 1;
  });
  window.requestAnimationFrame = frame;
  window.__release = () => {
    const held = window.__held || [];
    window.__held = null;
    held.forEach(frame);
  };
  for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced']) {
    const original = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...args) {
      window.__draws += 1;
      return original.apply(this, args);
    };
  }
}

// Moves the clock to `seconds` and waits until the page has run a frame at that time and it shows.
async function at(page, seconds) {
  const seen = await page.evaluate((t) => {
    window.__setNow(t);
    return window.__frames;
  }, seconds * 1000);
  await page.waitForFunction((n) => window.__frames > n, seen, { timeout: FRAME_WAIT, polling: 20 });
  // Under the test's clock time stands still: the frames are counted.
  await displayFrames(page, { count: 3 });
}

// The machine drawn whole at each of `times` (s), clipped: while a drag on the stage lasts the page
// draws every frame (a press alone wakes none; moving the clock does). Once two frames have been
// drawn at its time (the first of them shows by the second) the page's frames are held while the
// picture is taken, which on software GL would otherwise share the processor with a picture a frame.
async function whole(page, times, clip) {
  await page.mouse.move(8, 8);
  await page.mouse.down();
  const pictures = [];
  for (const t of times) {
    const drawn = await page.evaluate((now) => {
      window.__setNow(now);
      return window.__drawingFrames;
    }, t * 1000);
    await page.waitForFunction((n) => {
      if (window.__drawingFrames < n + 2) return false;
      window.__held = [];
      return true;
    }, drawn, { timeout: FRAME_WAIT, polling: 20 });
    pictures.push(await shot(page, clip));
    await page.evaluate(() => window.__release());
  }
  await page.mouse.up();
  return pictures;
}

// A PNG's pixels as RGBA: screenshots are 8-bit RGB or RGBA, not interlaced.
function decodePng(buffer) {
  let at = 8;
  let header = null;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  assert.ok(header && header.depth === 8 && (header.colour === 2 || header.colour === 6) && header.interlace === 0, JSON.stringify(header));
  const { width, height } = header;
  const bpp = header.colour === 6 ? 4 : 3;
  const stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const out = new Uint8Array(width * height * 4);
  let prior = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = new Uint8Array(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? row[i - bpp] : 0;
      const b = prior[i];
      const c = i >= bpp ? prior[i - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      out[o] = row[x * bpp];
      out[o + 1] = row[x * bpp + 1];
      out[o + 2] = row[x * bpp + 2];
      out[o + 3] = bpp === 4 ? row[x * bpp + 3] : 255;
    }
    prior = row;
  }
  return { width, height, data: out };
}

// A clip of the page (CSS pixels) in device pixels, or scaled to its CSS size.
async function shot(page, clip, scale = 'device') {
  return decodePng(await page.screenshot({ clip, scale }));
}

// Mean brightness of the middle ninth of a picture: the lamp's dome and glow.
function core({ width, height, data }) {
  let sum = 0;
  let n = 0;
  for (let y = Math.floor(height / 3); y < Math.floor((2 * height) / 3); y++) {
    for (let x = Math.floor(width / 3); x < Math.floor((2 * width) / 3); x++) {
      const i = (y * width + x) * 4;
      sum += (data[i] + data[i + 1] + data[i + 2]) / 3;
      n++;
    }
  }
  return sum / n;
}

// The largest difference of a colour between two pictures, and where it is.
function largestDifference(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  let most = { d: 0, x: 0, y: 0 };
  for (let i = 0; i < a.data.length; i += 4) {
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a.data[i + c] - b.data[i + c]);
      if (d > most.d) most = { d, x: (i / 4) % a.width, y: Math.floor(i / 4 / a.width) };
    }
  }
  return most;
}

// The largest difference between the means of 8 × 8 cells: pictures drawn at different ratios
// differ along edges, a missing piece of the machine differs in whole cells.
function cellDifference(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  const cell = 8;
  let most = 0;
  for (let y0 = 0; y0 + cell <= a.height; y0 += cell) {
    for (let x0 = 0; x0 + cell <= a.width; x0 += cell) {
      let d = 0;
      for (let y = y0; y < y0 + cell; y++) {
        for (let x = x0; x < x0 + cell; x++) {
          const i = (y * a.width + x) * 4;
          d += (a.data[i] + a.data[i + 1] + a.data[i + 2] - b.data[i] - b.data[i + 1] - b.data[i + 2]) / 3;
        }
      }
      most = Math.max(most, Math.abs(d) / (cell * cell));
    }
  }
  return most;
}

async function layers(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('canvas')).slice(1).map((c) => {
    const r = c.getBoundingClientRect();
    return { shown: c.style.display === 'block', opacity: Number(c.style.opacity), x: r.x, y: r.y, width: r.width, height: r.height };
  }));
}

// At ratio 1: the lamp's region in CSS pixels with a margin around it (a seam would lie on the
// region's edge), the swing of its core, and the machine at rest as a picture of CSS size.
const one = {};

for (const ratio of [1, 1.5, 2, 3]) {
  test(`at ratio ${ratio} the lamp at rest breathes with the swing it has at 1, without a seam, the machine whole`, async () => {
    const env = await launch({ scale: ratio });
    try {
      const page = await openPage(env, '', { ...VIEW, before: instrument });
      await waitForPost(page, 'keyArea');
      await at(page, BASE);
      await at(page, BASE + PERIOD);
      if (ratio === 1) {
        const shown = await layers(page);
        assert.ok(shown.length === 2 && shown.every((l) => l.shown), JSON.stringify(shown));
        const r = shown[0];
        assert.ok(r.width > 10 && r.width < 200 && r.height > 10 && r.height < 200, JSON.stringify(r));
        one.lamp = { x: r.x - 6, y: r.y - 6, width: r.width + 12, height: r.height + 12 };
      }
      const lamp = one.lamp;
      assert.ok(lamp, 'no lamp region from ratio 1');

      const machine = await shot(page, { x: 0, y: 0, ...VIEW }, 'css');
      const rest = {};
      for (const [name, share] of Object.entries(LEVELS)) {
        await at(page, BASE + (2 + Object.keys(rest).length) * PERIOD + phase(share));
        rest[name] = await shot(page, lamp);
      }
      const swing = core(rest.high) - core(rest.low);
      if (ratio === 1) Object.assign(one, { swing, machine });

      // Each is the machine drawn whole at that level, to the region's edge and beyond. The layers
      // hold the low, the middle and the high drawn whole; between two of them the breath is their
      // fade, which, the glow being nearly linear in the level, is within a level or two of 255 of
      // the drawing (the third is 2 off on SwiftShader).
      const drawn = await whole(page, Object.values(LEVELS).map((share) => BASE + 10 * PERIOD + phase(share)), lamp);
      for (const [i, name] of Object.keys(LEVELS).entries()) {
        const off = largestDifference(drawn[i], rest[name]);
        assert.ok(off.d <= (name === 'third' ? 4 : 2), `at ratio ${ratio} the lamp at rest at its ${name} is ${off.d} off the whole picture at (${off.x}, ${off.y}) of ${drawn[i].width} × ${drawn[i].height}`);
      }

      if (ratio === 1) {
        assert.ok(swing > 3, `the lamp's core rises by ${swing}`);
      } else {
        assert.ok(Math.abs(swing - one.swing) < 0.2 * one.swing, `at ratio ${ratio} the lamp's core rises by ${swing}, at 1 by ${one.swing}`);
        const off = cellDifference(machine, one.machine);
        assert.ok(off < 24, `at ratio ${ratio} the machine at rest is ${off} off its picture at 1`);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await env.close();
    }
  });
}

// Every picture the compositor makes while `during` runs, as { width, height, data } of the whole
// page in device pixels. A frame is acknowledged at once, so none is dropped while the next waits.
async function recordFrames(page, during) {
  const session = await page.context().newCDPSession(page);
  const frames = [];
  session.on('Page.screencastFrame', ({ data, sessionId }) => {
    frames.push(Buffer.from(data, 'base64'));
    session.send('Page.screencastFrameAck', { sessionId }).catch(() => {});
  });
  await session.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  try {
    await during();
  } finally {
    await session.send('Page.stopScreencast');
    await session.detach();
  }
  return frames.map(decodePng);
}

// A clip (CSS pixels) of a picture of the page at ratio 1.
function crop({ width, data }, clip) {
  const out = new Uint8Array(clip.width * clip.height * 4);
  for (let y = 0; y < clip.height; y++) out.set(data.subarray(((clip.y + y) * width + clip.x) * 4, ((clip.y + y) * width + clip.x + clip.width) * 4), y * clip.width * 4);
  return { width: clip.width, height: clip.height, data: out };
}

// What takes the machine out of rest, and what brings it back. The paper stops away from where it
// runs to (a gap too wide to be eased over), for under the test's clock an easing never ends.
const apply = (page, commands) => page.evaluate((c) => window.machine.apply(c), commands);
const HAND_BACKS = [
  { name: 'a press of the key', start: (page) => apply(page, [{ op: 'press' }]), end: (page) => apply(page, [{ op: 'release' }]) },
  { name: 'a press on the stage', start: (page) => page.mouse.move(8, 8).then(() => page.mouse.down()), end: (page) => page.mouse.up() },
  {
    name: 'the paper running',
    start: (page, i) => apply(page, [{ op: 'feed', cm: 10 * i, rate: 4.6 }]),
    end: (page, i) => apply(page, [{ op: 'feed', cm: 10 * i + 5, rate: 0 }]),
  },
  { name: 'a view reset', start: (page) => apply(page, [{ op: 'view', reset: true }]), end: async () => {} },
];

test('at the breath\'s high, whatever takes the machine out of rest and back shows the lamp at its level in every frame', async () => {
  const env = await launch({ scale: 1 });
  try {
    const page = await openPage(env, '', { ...VIEW, before: instrument });
    await waitForPost(page, 'keyArea');
    await at(page, BASE);
    await at(page, BASE + PERIOD);
    const [region] = await layers(page);
    const lamp = { x: Math.round(region.x), y: Math.round(region.y), width: Math.round(region.width), height: Math.round(region.height) };
    const low = core(await shot(page, lamp));
    for (const [i, hand] of HAND_BACKS.entries()) {
      const high = BASE + (2 + 2 * i) * PERIOD + PERIOD / 2;
      await at(page, high);
      const shown = await layers(page);
      assert.ok(shown.every((l) => l.shown && l.opacity === 1), `${hand.name}: ${JSON.stringify(shown)}`);
      const level = core(await shot(page, lamp));
      // From the hand-back to the machine at rest again at the next breath's high.
      const frames = await recordFrames(page, async () => {
        const drawn = await page.evaluate(() => window.__drawingFrames);
        await hand.start(page, i);
        await page.waitForFunction((n) => window.__drawingFrames >= n + 2, drawn, { timeout: FRAME_WAIT, polling: 20 });
        await hand.end(page, i);
        await at(page, high + PERIOD);
        await page.waitForFunction(() => Array.from(document.querySelectorAll('canvas')).slice(1).every((c) => c.style.display === 'block'), null, { timeout: FRAME_WAIT, polling: 20 });
        await displayFrames(page, { count: 3 });
      });
      // On a busy machine the screencast now and then sends a first picture of another size, not
      // of the page as shown; the page's own frames are the ones of its size.
      const pageFrames = frames.filter((f) => f.width === VIEW.width && f.height === VIEW.height);
      assert.ok(pageFrames.length >= 2, `${hand.name}: ${pageFrames.length} frames of the page's size, of ${frames.length}`);
      const cores = pageFrames.map((f) => core(crop(f, lamp)));
      // The breath stands at its high: a frame with the kept picture and no layers would show the low.
      const least = Math.min(...cores);
      assert.ok(least > level - (level - low) / 4, `${hand.name}: the lamp's core dips to ${least} in a frame; the breath is at ${level}, its low ${low}`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await env.close();
  }
});

// The page's frames on the wall clock with the glow's layers' opacity after each, and a document
// the test hides and shows: headless, the page would stay visible.
function watchFrames() {
  window.__frameTimes = [];
  window.__glows = [];
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => request((t) => {
    window.__frameTimes.push(performance.now() / 1000);
    f(t);
    window.__glows.push(Array.from(document.querySelectorAll('canvas')).slice(1).map((c) => c.style.opacity).join(' '));
  });
  let hidden = false;
  Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
  window.__hide = (h) => {
    hidden = h;
    document.dispatchEvent(new Event('visibilitychange'));
    return performance.now() / 1000;
  };
}

// The page's frames from `from` (s, its clock) until `count` more have run: { t, glow }.
async function framesFrom(page, from, count) {
  const seen = await page.evaluate(() => window.__frameTimes.length);
  await page.waitForFunction((n) => window.__frameTimes.length >= n, seen + count, { timeout: 15000, polling: 50 });
  const frames = await page.evaluate(() => window.__frameTimes.map((t, i) => ({ t, glow: window.__glows[i] })));
  return frames.filter((f) => f.t >= from);
}

// Each frame comes at a step of the breath (a timer and a display frame late at most; a timer's
// whole milliseconds may be a little early), one a step.
function atSteps(times, steps, what) {
  const used = new Set();
  for (const t of times) {
    let step = breathStepAfter(t - 1, steps);
    while (breathStepAfter(step, steps) <= t + 0.005) step = breathStepAfter(step, steps);
    assert.ok(t >= step - 0.005 && t - step < 0.25, `${what}: a frame at ${t.toFixed(3)} s, ${(t - step).toFixed(3)} s after the breath's step`);
    assert.ok(!used.has(step), `${what}: two frames for the step at ${step.toFixed(3)} s`);
    used.add(step);
  }
}

test('at rest the page runs frames at the breath\'s steps alone, none while hidden, and breathes again when shown', async () => {
  const env = await launch({ scale: 1 });
  try {
    const page = await openPage(env, '', { ...VIEW, before: watchFrames });
    await waitForPost(page, 'keyArea');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('canvas')).slice(1).every((c) => c.style.display === 'block'), null, { timeout: 15000, polling: 50 });
    // The harness draws with SwiftShader: the software steps.
    const steps = BREATH_STEPS.software;
    const rested = await page.evaluate(() => performance.now() / 1000);
    atSteps((await framesFrom(page, rested, 3)).map((f) => f.t), steps, 'at rest');

    // Hidden past two steps: no frame, but one under way as the page hides.
    const hiddenAt = await page.evaluate(() => window.__hide(true));
    const past = breathStepAfter(breathStepAfter(hiddenAt, steps), steps) + 0.3;
    await page.waitForFunction((t) => performance.now() / 1000 > t, past, { timeout: 15000, polling: 50 });
    const whileHidden = (await page.evaluate(() => window.__frameTimes)).filter((t) => t > hiddenAt + 0.05);
    assert.deepEqual(whileHidden, [], 'frames while hidden');

    // Shown again: a frame at once (the level of the moment), then the steps, each a step of the
    // glow's layers (a third of the swing, a change of at least one layer's opacity).
    const shownAt = await page.evaluate(() => window.__hide(false));
    const after = await framesFrom(page, shownAt, 2);
    assert.ok(after[0].t - shownAt < 0.25, `the first frame ${(after[0].t - shownAt).toFixed(3)} s after showing`);
    atSteps(after.slice(1).map((f) => f.t), steps, 'shown again');
    for (let i = 1; i < after.length; i++) assert.notEqual(after[i].glow, after[i - 1].glow, `the glow stood still shown again: ${after.map((f) => f.glow).join(', ')}`);
    assert.deepEqual(page.errors, []);
  } finally {
    await env.close();
  }
});
