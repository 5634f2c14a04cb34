import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, inspect, urlPixels } from './harness.mjs';
import { FRAMINGS } from '../../web/src/framings.js';

let env;
let page;
before(async () => {
  env = await launch();
  page = await openPage(env, '?export', { width: 400, height: 300 });
});
after(async () => {
  await env?.close();
});

const still = (options) => page.evaluate((o) => window.exporter.still(o), { finish: 'silver', camera: null, paperCm: null, ...options });

// A short video: the opening set-up, then a mark and a letter printed while the paper runs.
const STEPS = [
  { t: 0, commands: [{ op: 'finish', id: 'silver' }, { op: 'frame', name: 'hero' }, { op: 'clearTape' }, { op: 'light', mode: 'breathe' }, { op: 'feed', cm: 0, rate: 0 }, { op: 'release' }] },
  { t: 0.8, commands: [{ op: 'light', mode: 'dim' }, { op: 'press' }, { op: 'markStart', cm: 0 }, { op: 'feed', cm: 0, rate: 4.6 }] },
  { t: 1.0, commands: [{ op: 'release' }, { op: 'markEnd', cm: 0.92 }, { op: 'feed', cm: 0.92, rate: 4.6 }] },
  { t: 1.5, commands: [{ op: 'glyph', text: 'T', cm: 3.22 }, { op: 'feed', cm: 3.22, rate: 4.6 }] },
  { t: 2.2, commands: [{ op: 'feed', cm: 6.44, rate: 0 }, { op: 'light', mode: 'breathe' }, { op: 'frame', name: 'tape' }] },
];

test('frames depend on the video time alone', async () => {
  await page.evaluate((steps) => window.exporter.load(JSON.parse(JSON.stringify(steps)), { finish: 'silver', width: 1080, height: 720 }), STEPS);
  const frame = (t) => page.evaluate((x) => window.exporter.frame(x), t);
  const a = await frame(0.9);
  const b = await frame(0.9);
  const c = await frame(2.6);
  const again = await frame(0.9); // backwards: replayed from the start
  // The replayed state itself, read back: the mark is open and the lever down at 0.9 s.
  assert.deepEqual(await page.evaluate(() => window.machine.snapshot()), {
    leverDown: true, feedCm: 0, marks: [{ start: 0, end: null }], glyphs: [], finish: 'silver', framing: 'hero',
  });
  await still({ commands: [{ op: 'frame', name: 'tape' }, { op: 'finish', id: 'red' }], width: 320, height: 200 });
  assert.equal(await frame(0.9), a, 'a still in between must not leak into the video');
  assert.match(a, /^data:image\/jpeg;base64,[A-Za-z0-9+/]+=*$/);
  assert.equal(a, b);
  assert.equal(a, again);
  assert.notEqual(a, c);
  const info = await inspect(page, a, c);
  assert.deepEqual([info.width, info.height], [1080, 720]);
  assert.ok(info.changed > 1000);
  // Between feeds the paper runs on: frames a tick apart while it moves differ.
  assert.notEqual(await frame(1.2), await frame(1.2 + 1 / 30));
});

test('a still is a PNG of the asked size that passes the opaque rule', async () => {
  for (const [width, height] of [[640, 400], [2900, 1900]]) {
    const url = await still({ commands: [{ op: 'frame', name: 'hero' }, { op: 'markStart', cm: 1 }, { op: 'markEnd', cm: 2 }, { op: 'feed', cm: 6.6, rate: 0 }], width, height });
    assert.match(url.slice(0, 30), /^data:image\/png;base64,/);
    const info = await inspect(page, url);
    assert.deepEqual([info.width, info.height], [width, height]);
    assert.ok(info.opaqueShare >= 0.01, `opaque share ${info.opaqueShare}`);
  }
});

test('camera terms stand in for the framing pose in its own units', async () => {
  const hero = (camera) => still({ commands: [{ op: 'frame', name: 'hero' }], width: 480, height: 320, camera });
  const plain = await hero(null);
  const { yaw, elev, dist, tx, ty, tz } = FRAMINGS.hero;
  assert.equal(await hero({ yaw, elev, dist, tx, ty, tz }), plain, 'the pose\'s own values change nothing');
  assert.equal(await hero({ dist }), plain);
  // Twice as far: the machine covers about a quarter of what it did.
  const near = await inspect(page, plain);
  const far = await inspect(page, await hero({ dist: dist * 2 }));
  assert.ok(far.opaqueShare < near.opaqueShare * 0.4 && far.opaqueShare > near.opaqueShare * 0.1, `${far.opaqueShare} vs ${near.opaqueShare}`);
  // A close camera from the front still has the machine in view.
  assert.ok((await inspect(page, await hero({ yaw: 0, elev: 30, dist: 50 }))).opaqueShare > 0.2);
  // Terms of the wrong kind or far out of range give a picture, never a broken page.
  for (const camera of [{ dist: 1e12, tx: -1e9 }, { dist: -5, elev: 400 }, { yaw: 'left', dist: null, shift: 1e6 }]) {
    const info = await inspect(page, await hero(camera));
    assert.deepEqual([info.width, info.height], [480, 320], JSON.stringify(camera));
  }
  assert.deepEqual(page.errors, []);
});

// The box around a still's opaque pixels, as shares of its width and height.
async function opaqueBox(url) {
  const [w, h, p] = await urlPixels(page, url);
  const box = { x0: 1, y0: 1, x1: 0, y1: 0 };
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (p[(y * w + x) * 4 + 3] <= 200) continue;
      box.x0 = Math.min(box.x0, x / w);
      box.x1 = Math.max(box.x1, (x + 1) / w);
      box.y0 = Math.min(box.y0, y / h);
      box.y1 = Math.max(box.y1, (y + 1) / h);
    }
  }
  return box;
}

test('a still holds the whole machine and its paper within the margin, from any camera', async () => {
  const paper = [{ op: 'markStart', cm: 1 }, { op: 'markEnd', cm: 2 }, { op: 'feed', cm: 6.6, rate: 0 }];
  const cases = [
    { frame: 'hero', width: 500, height: 300, camera: { yaw: 58, elev: 34, dist: 48, tx: 0, ty: 1.1, tz: -0.6, shift: -0.148, lift: 0.21 }, paperCm: 12.5 },
    { frame: 'hero', width: 500, height: 250, camera: { yaw: 0, elev: 30, dist: 50, shift: -0.06, lift: 0.08 }, paperCm: null },
    { frame: 'hero', width: 500, height: 200, camera: { yaw: 0, elev: 30, dist: 52, shift: -0.08, lift: -0.15 }, paperCm: null },
    { frame: 'tape', width: 480, height: 300, camera: { yaw: -4, elev: 58, dist: 72, shift: -0.04, lift: 0.04 }, paperCm: null },
    { frame: 'tape', width: 300, height: 400, camera: { dist: 8 }, paperCm: null },
  ];
  for (const c of cases) {
    const box = await opaqueBox(await still({ commands: [{ op: 'frame', name: c.frame }, ...paper], width: c.width, height: c.height, camera: c.camera, paperCm: c.paperCm }));
    const seen = `${JSON.stringify(c.camera)}: ${JSON.stringify(box)}`;
    assert.ok(box.x0 >= 0.03 && box.y0 >= 0.03 && box.x1 <= 0.97 && box.y1 <= 0.97, seen);
    // Not lost in the picture either.
    assert.ok(box.x1 - box.x0 > 0.4 || box.y1 - box.y0 > 0.4, seen);
  }
  // The room a lift keeps below the machine stays clear.
  const lifted = await opaqueBox(await still({ commands: [{ op: 'frame', name: 'hero' }, ...paper], width: 500, height: 300, camera: { lift: 0.3 } }));
  assert.ok(lifted.y1 <= 0.67, JSON.stringify(lifted));
  assert.deepEqual(page.errors, []);
});

test('each finish gives the machine its own colour', async () => {
  const ids = ['silver', 'black', 'midnight', 'alpine', 'sky', 'red', 'blush'];
  const means = [];
  for (const finish of ids) {
    means.push((await inspect(page, await still({ commands: [{ op: 'frame', name: 'hero' }], finish, width: 360, height: 240 }))).mean);
  }
  for (let i = 0; i < ids.length; i++) {
    for (let j = i + 1; j < ids.length; j++) {
      const d = Math.hypot(...means[i].map((v, k) => v - means[j][k]));
      assert.ok(d > 4, `${ids[i]} and ${ids[j]} look alike (${d.toFixed(1)})`);
    }
  }
  // A finish command inside the list also changes it.
  const red = await inspect(page, await still({ commands: [{ op: 'frame', name: 'hero' }, { op: 'finish', id: 'red' }], finish: 'bogus', width: 360, height: 240 }));
  assert.ok(Math.hypot(...red.mean.map((v, k) => v - means[5][k])) < 1);
});

test('marks and letters appear on the paper where their positions put them', async () => {
  const tape = (commands) => still({ commands: [{ op: 'frame', name: 'tape' }, { op: 'clearTape' }, ...commands], width: 720, height: 480 });
  const blank = await tape([{ op: 'feed', cm: 20, rate: 0 }]);
  const mark = (at, head) => tape([{ op: 'markStart', cm: at }, { op: 'markEnd', cm: at + 0.8 }, { op: 'feed', cm: head, rate: 0 }]);
  const near = await inspect(page, blank, await mark(14, 20));
  const far = await inspect(page, blank, await mark(10, 20));
  const glyph = await inspect(page, blank, await tape([{ op: 'glyph', text: 'W', cm: 14.4 }, { op: 'feed', cm: 20, rate: 0 }]));
  for (const d of [near, far, glyph]) assert.ok(d.changed > 40, JSON.stringify(d));
  // Older paper has run farther from the head, to the left; letters print beside the marks.
  assert.ok(far.cx < near.cx - 40, `${far.cx} vs ${near.cx}`);
  assert.ok(Math.abs(glyph.cx - near.cx) < 30, `${glyph.cx} vs ${near.cx}`);
  assert.ok(Math.abs(glyph.cy - near.cy) > 8, `${glyph.cy} vs ${near.cy}`);
  // A shorter length of paper leaves the older mark off the picture.
  const short = (commands) => still({ commands: [{ op: 'frame', name: 'tape' }, ...commands, { op: 'feed', cm: 20, rate: 0 }], width: 720, height: 480, paperCm: 5 });
  const shortBlank = await short([]);
  assert.ok((await inspect(page, shortBlank, await short([{ op: 'markStart', cm: 10 }, { op: 'markEnd', cm: 10.8 }]))).changed < 5);
  assert.ok((await inspect(page, shortBlank, await short([{ op: 'markStart', cm: 16 }, { op: 'markEnd', cm: 16.8 }]))).changed > 40);
});

test('frames drawn over the kept picture equal frames drawn whole', async () => {
  // Presses, marks, a letter, the paper running and the lamp breathing: every moving part.
  const steps = [
    { t: 0, commands: [{ op: 'finish', id: 'midnight' }, { op: 'frame', name: 'hero' }, { op: 'light', mode: 'breathe' }, { op: 'glyph', text: 'K', cm: 0 }, { op: 'feed', cm: 0, rate: 4.6 }] },
    { t: 0.1, commands: [{ op: 'press' }, { op: 'markStart', cm: 0.46 }] },
    { t: 0.3, commands: [{ op: 'release' }, { op: 'markEnd', cm: 1.38 }, { op: 'feed', cm: 1.38, rate: 4.6 }] },
    { t: 0.42, commands: [{ op: 'press' }, { op: 'markStart', cm: 2.07 }] },
    { t: 0.52, commands: [{ op: 'release' }, { op: 'markEnd', cm: 2.39 }, { op: 'frame', name: 'tape' }] },
  ];
  const load = () => page.evaluate((s) => window.exporter.load(s, { finish: 'midnight', width: 540, height: 360 }), steps);
  const frame = (t) => page.evaluate((x) => window.exporter.frame(x), t);
  await load();
  const times = Array.from({ length: 16 }, (_, i) => i / 30); // at 13/30 s the lever is half way down
  const run = [];
  for (const t of times) run.push(await frame(t));
  for (const i of [2, 3, 4, 9, 13, 15]) {
    await load(); // nothing kept: drawn whole
    assert.equal(await frame(times[i]), run[i], `frame at ${times[i].toFixed(3)} s`);
  }
  // And after the camera's move, when most of the picture is kept.
  await load();
  const late = [1.6, 1.6 + 1 / 30, 1.7];
  const kept = [];
  for (const t of late) kept.push(await frame(t));
  await load();
  assert.equal(await frame(late[2]), kept[2]);
  assert.notEqual(kept[0], kept[1], 'the paper runs on between frames');
});
