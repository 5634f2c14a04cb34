import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, posts, waitForPost, frames, inspect, pngUrl, urlPixels } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

async function keyShot(page, area) {
  const pad = 6;
  return pngUrl(await page.screenshot({ clip: { x: area.x - pad, y: area.y - pad, width: area.w + 2 * pad, height: area.h + 2 * pad } }));
}

test('says ready once per load and reports where the key is', async () => {
  const page = await openPage(env);
  for (let load = 0; load < 2; load++) {
    const area = await waitForPost(page, 'keyArea');
    assert.ok(area.w > 10 && area.h > 10, JSON.stringify(area));
    assert.ok(area.x >= 0 && area.y >= 0 && area.x + area.w <= 960 && area.y + area.h <= 640);
    await frames(page);
    const ready = (await posts(page)).filter((m) => m.type === 'ready');
    assert.equal(ready.length, 1);
    if (load === 0) {
      await page.reload();
      await waitForPost(page, 'ready');
    }
  }
  const seen = (await posts(page)).filter((m) => m.type === 'keyArea').length;
  await page.setViewportSize({ width: 560, height: 640 });
  await page.waitForFunction((n) => window.__posts.filter((m) => m.type === 'keyArea').length > n, seen);
  const moved = (await posts(page)).filter((m) => m.type === 'keyArea').pop();
  assert.ok(moved.x + moved.w <= 560, JSON.stringify(moved));
  await page.close();
});

test('draws only with the faces it ships, loaded before it says ready', async () => {
  const page = await openPage(env);
  await waitForPost(page, 'ready');
  const faces = await page.evaluate(() => [...document.fonts].map((f) => `${f.family.replace(/"/g, '')} ${f.weight} ${f.status}`).sort());
  assert.deepEqual(faces, ['Inter 600 loaded']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Everything the host may send, valid, in any order and repeated.
const VALID = [
  { op: 'press' }, { op: 'press', probe: 3 }, { op: 'release' },
  { op: 'markStart', cm: 1 }, { op: 'markEnd', cm: 1.5 }, { op: 'glyph', text: 'E', cm: 1.6 },
  { op: 'feed', cm: 2, rate: 4.6 }, { op: 'feed', cm: 2.5, rate: 0 },
  { op: 'finish', id: 'midnight' }, { op: 'light', mode: 'lit' }, { op: 'light', mode: 'dim' }, { op: 'light', mode: 'breathe' },
  { op: 'ghost', marks: [[2.63, 2.354], [2.078, 1.25]], text: 'A' }, { op: 'ghost', marks: [], text: '' },
  { op: 'frame', name: 'tape' }, { op: 'frame', name: 'hero' },
  { op: 'clearTape' }, { op: 'view', reset: true }, { op: 'clearGhost' },
];

const HOSTILE = [
  null, undefined, 5, 'press', {}, { op: 'press' },
  [null, 1, 'x', [], {}, { op: 7 }, { op: 'explode' }, { op: 'markStart' }, { op: 'markStart', cm: '1' }],
  [{ op: 'feed', cm: 1 }, { op: 'feed', cm: 1, rate: -4.6 }, { op: 'feed', cm: Number.NaN, rate: 1 }, { op: 'feed', cm: Infinity, rate: 0 }],
  [{ op: 'glyph', cm: 1 }, { op: 'glyph', text: 5, cm: 1 }, { op: 'finish', id: 'gold' }, { op: 'finish' }, { op: 'light', mode: 'blink' }],
  [{ op: 'ghost', marks: [[1]], text: 'x' }, { op: 'ghost', marks: 'x', text: 'y' }, { op: 'ghost', marks: [[1, 'a']], text: 'z' }, { op: 'ghost', marks: [] }],
  [{ op: 'frame', name: 'side' }, { op: 'frame' }, { op: 'view', reset: false }, { op: 'view' }, { op: 'press', probe: '7' }, { op: 'press', probe: 1.5 }],
  // Positions that go backwards, ends without starts, starts twice.
  [{ op: 'markEnd', cm: 4 }, { op: 'markStart', cm: 10 }, { op: 'markStart', cm: 12 }, { op: 'markEnd', cm: 5 }, { op: 'markEnd', cm: 11 }, { op: 'markStart', cm: 3 }],
  [{ op: 'feed', cm: 20, rate: 4.6 }, { op: 'feed', cm: 10, rate: 4.6 }, { op: 'glyph', text: 'A', cm: 9 }, { op: 'glyph', text: 'B', cm: 8 }],
  [{ op: 'release' }, { op: 'release' }, { op: 'clearTape' }, { op: 'clearTape' }, { op: 'clearGhost' }, { op: 'clearGhost' }],
  [{ op: 'glyph', text: '<img src=x onerror="window.__hacked=1">', cm: 30 }, { op: 'ghost', marks: [], text: '<b id=hack>x</b>' }],
  [{ op: 'glyph', text: 'W'.repeat(5000), cm: 31 }, { op: 'markStart', cm: 1e300 }, { op: 'markEnd', cm: 1e300 }],
];

function shuffled(list, seed) {
  const out = list.slice();
  let s = seed;
  for (let i = out.length - 1; i > 0; i--) {
    s = (s * 1103515245 + 12345) % 2147483648;
    const j = s % (i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

test('applies every command at any time, in any order, and ignores bad input alone', async () => {
  const page = await openPage(env);
  const batches = [...HOSTILE];
  for (let seed = 1; seed <= 24; seed++) batches.push(shuffled([...VALID, ...VALID.slice(0, seed % VALID.length)], seed));
  for (const batch of batches) {
    const result = await page.evaluate((b) => {
      try {
        window.machine.apply(b);
        return 'ok';
      } catch (e) {
        return String(e);
      }
    }, batch);
    assert.equal(result, 'ok', JSON.stringify(batch));
  }
  // A command whose field throws when read, amid good ones.
  assert.equal(await page.evaluate(() => {
    const evil = {};
    Object.defineProperty(evil, 'op', { get() { throw new Error('boom'); } });
    window.machine.apply([evil, new Proxy({}, { get() { throw new Error('trap'); } }), { op: 'light', mode: 'dim' }]);
    return 'ok';
  }), 'ok');
  await frames(page, 300);
  assert.deepEqual(page.errors, []);
  assert.equal(await page.evaluate(() => [window.__hacked, document.getElementById('hack'), document.querySelectorAll('img,b').length]).then(JSON.stringify), JSON.stringify([null, null, 0]));

  // The page still answers: a valid press after garbage in the same batch moves the lever.
  await page.evaluate(() => window.machine.apply([{ op: 'frame', name: 'hero' }, { op: 'view', reset: true }, { op: 'release' }, { op: 'light', mode: 'dim' }]));
  await frames(page, 1200);
  const area = (await posts(page)).filter((m) => m.type === 'keyArea').pop();
  const up = await keyShot(page, area);
  await page.evaluate(() => window.machine.apply([{ op: 'nope' }, 42, { op: 'press' }]));
  await frames(page);
  assert.ok((await inspect(page, up, await keyShot(page, area))).changed > 50);
  await page.close();
});

test('reads its state back as plain data, carried text included as text only', async () => {
  const page = await openPage(env);
  const snapshot = () => page.evaluate(() => window.machine.snapshot());
  assert.deepEqual(await snapshot(), { leverDown: false, feedCm: 0, marks: [], glyphs: [], finish: 'silver', framing: 'hero' });

  // A keyed K, as the host sends it: the press at once, the rest in batches.
  await page.evaluate(() => {
    window.machine.apply([{ op: 'press' }]);
    window.machine.apply([{ op: 'markStart', cm: 0 }, { op: 'feed', cm: 0, rate: 4.6 }, { op: 'finish', id: 'midnight' }]);
  });
  assert.deepEqual(await snapshot(), { leverDown: true, feedCm: 0, marks: [{ start: 0, end: null }], glyphs: [], finish: 'midnight', framing: 'hero' });
  await page.evaluate(() => {
    window.machine.apply([{ op: 'release' }]);
    window.machine.apply([{ op: 'markEnd', cm: 1.38 }, { op: 'feed', cm: 1.38, rate: 4.6 }]);
    window.machine.apply([{ op: 'glyph', text: 'K', cm: 0.69 }, { op: 'feed', cm: 6, rate: 0 }, { op: 'frame', name: 'tape' }]);
  });
  const printed = { leverDown: false, feedCm: 6, marks: [{ start: 0, end: 1.38 }], glyphs: [{ text: 'K', cm: 0.69 }], finish: 'midnight', framing: 'tape' };
  assert.deepEqual(await snapshot(), printed);

  // Rejected commands leave it as it was; what the caller does with its copy does not reach the page.
  assert.deepEqual(await page.evaluate(() => {
    window.machine.apply([{ op: 'finish', id: 'gold' }, { op: 'markEnd', cm: 9 }, { op: 'glyph', text: 'Z', cm: 0.1 }, { op: 'frame', name: 'side' }]);
    const copy = window.machine.snapshot();
    copy.marks.push({ start: 1, end: 2 });
    copy.glyphs[0].text = 'X';
    copy.finish = 'red';
    return window.machine.snapshot();
  }), printed);

  // Markup in a command stays text: it is read back as given and never becomes part of the page.
  const hostile = '<img src=x onerror="window.__hacked=1">';
  await page.evaluate((text) => window.machine.apply([{ op: 'glyph', text, cm: 7 }]), hostile);
  const state = await snapshot();
  assert.deepEqual(state.glyphs.at(-1), { text: Array.from(hostile).slice(0, 12).join(''), cm: 7 });
  assert.equal(JSON.stringify(JSON.parse(JSON.stringify(state))), JSON.stringify(state));
  await frames(page);
  assert.deepEqual(await page.evaluate(() => [window.__hacked ?? null, document.querySelectorAll('img').length]), [null, 0]);

  await page.evaluate(() => window.machine.apply([{ op: 'clearTape' }]));
  assert.deepEqual((await snapshot()).marks, []);
  assert.deepEqual((await snapshot()).glyphs, []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the lever moves by press and release only; the drawn key reports the mouse', async () => {
  const page = await openPage(env);
  await page.evaluate(() => window.machine.apply([{ op: 'light', mode: 'dim' }]));
  await frames(page, 400);
  const area = (await posts(page)).filter((m) => m.type === 'keyArea').pop();
  const rest = await keyShot(page, area);

  await page.mouse.move(area.x + area.w / 2, area.y + area.h / 2);
  await page.mouse.down();
  assert.deepEqual(await waitForPost(page, 'knob'), { type: 'knob', down: true });
  await frames(page);
  assert.ok((await inspect(page, rest, await keyShot(page, area))).changed < 20, 'the page moved the lever by itself');
  await page.mouse.up();
  await waitForPost(page, 'knob', (m) => m.down === false);
  assert.deepEqual((await posts(page)).filter((m) => m.type === 'knob').map((m) => m.down), [true, false]);

  // A press off the key turns the view instead.
  await page.mouse.move(30, 30);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal((await posts(page)).filter((m) => m.type === 'knob').length, 2);

  await page.evaluate(() => window.machine.apply([{ op: 'press', probe: 7 }]));
  const probe = await waitForPost(page, 'probe');
  assert.equal(probe.id, 7);
  assert.ok(Number.isFinite(probe.receivedAt) && probe.paintedAt >= probe.receivedAt, JSON.stringify(probe));
  await frames(page);
  const down = await keyShot(page, area);
  assert.ok((await inspect(page, rest, down)).changed > 50, 'press did not move the lever');

  await page.evaluate(() => window.machine.apply([{ op: 'release' }]));
  await frames(page);
  assert.ok((await inspect(page, rest, await keyShot(page, area))).changed < 20, 'release did not bring the lever back');
  await page.close();
});

test('reports a lost and a restored drawing context', async () => {
  const page = await openPage(env);
  await page.evaluate(() => {
    const c = document.querySelector('canvas');
    window.__lose = (c.getContext('webgl2') || c.getContext('webgl')).getExtension('WEBGL_lose_context');
    window.__lose.loseContext();
  });
  await waitForPost(page, 'contextLost');
  await page.evaluate(() => window.__lose.restoreContext());
  await waitForPost(page, 'contextRestored');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('says webglError instead of ready when WebGL cannot be had', async () => {
  const page = await openPage(env, '', {
    waitFor: 'webglError',
    before: () => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/.test(kind) ? null : original.call(this, kind, ...rest);
      };
    },
  });
  const all = await posts(page);
  assert.equal(all.filter((m) => m.type === 'ready').length, 0);
  const error = all.find((m) => m.type === 'webglError');
  assert.equal(typeof error.message, 'string');
  assert.ok(error.message.length > 0);
  assert.equal(await page.evaluate(() => { window.machine.apply([{ op: 'press' }]); return 'ok'; }), 'ok');
  await page.close();
});

// The pixels of a screenshot clip, read in the page: [r, g, b, a, ...].
async function clipPixels(page, clip) {
  return (await urlPixels(page, pngUrl(await page.screenshot({ clip }))))[2];
}

test('at rest the lamp breathes on layers of its own: no scene is drawn, few frames are asked for', async () => {
  const page = await openPage(env, '', {
    before: () => {
      // A clock the test moves, and a count of everything drawn with WebGL and of frame requests.
      let now = 1000;
      performance.now = () => now;
      window.__setNow = (t) => {
        now = t;
      };
      window.__draws = 0;
      for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced']) {
        const original = WebGL2RenderingContext.prototype[name];
        WebGL2RenderingContext.prototype[name] = function (...args) {
          window.__draws += 1;
          return original.apply(this, args);
        };
      }
      window.__frameRequests = 0;
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (f) => {
        window.__frameRequests += 1;
        return request(f);
      };
    },
  });
  const area = await waitForPost(page, 'keyArea');
  // The breath's low, middle and high come every 4.2 s at these phases; far enough on, the camera's
  // first move and the lamp's first fade are over.
  const at = (phase) => page.evaluate((t) => window.__setNow(t), (4.2 * 100 + phase) * 1000);
  await at(0);
  // The rest comes after the camera's first move; a busy machine takes longer to get there.
  await page.waitForFunction(() => {
    const layers = Array.from(document.querySelectorAll('canvas')).slice(1);
    return layers.length === 2 && layers.every((c) => c.style.display === 'block');
  }, null, { timeout: 30000, polling: 50 }).catch(() => {});
  const layers = await page.evaluate(() => Array.from(document.querySelectorAll('canvas')).slice(1).map((c) => {
    const r = c.getBoundingClientRect();
    return { display: c.style.display, x: r.x, y: r.y, w: r.width, h: r.height };
  }));
  assert.equal(layers.length, 2);
  for (const l of layers) assert.equal(l.display, 'block', JSON.stringify(layers));
  const lamp = { x: layers[0].x, y: layers[0].y, width: layers[0].w, height: layers[0].h };
  assert.ok(lamp.width > 10 && lamp.width < 300 && lamp.height > 10 && lamp.height < 300, JSON.stringify(lamp));

  const before = await keyShot(page, area);
  const counted = await page.evaluate(() => [window.__draws, window.__frameRequests]);
  const started = Date.now();
  const pictures = {};
  for (const [name, phase] of [['low', 0], ['quarter', 0.525], ['middle', 1.05], ['high', 2.1]]) {
    await at(phase);
    await page.waitForTimeout(600);
    pictures[name] = await clipPixels(page, lamp);
  }
  const [draws, requests] = await page.evaluate(([d, r]) => [window.__draws - d, window.__frameRequests - r], counted);
  const seconds = (Date.now() - started) / 1000;
  assert.equal(draws, 0, 'the scene was drawn at rest');
  // A step of the breath at most every 0.23 s and at least every 0.6 s, each one request; never a
  // picture every display frame.
  assert.ok(requests >= seconds && requests <= 4.4 * seconds + 3, `${requests} frame requests in ${seconds} s at rest`);
  assert.ok((await inspect(page, before, await keyShot(page, area))).changed < 20, 'the rest lost the machine');

  // The glow rises; between two drawn levels it is their fade.
  const { low, quarter, middle, high } = pictures;
  let rise = 0;
  let outside = 0;
  for (let i = 0; i < low.length; i++) {
    rise = Math.max(rise, Math.abs(high[i] - low[i]));
    if (quarter[i] < Math.min(low[i], middle[i]) - 1 || quarter[i] > Math.max(low[i], middle[i]) + 1) outside++;
  }
  assert.ok(rise >= 6, `the glow changes by ${rise} levels over the breath`);
  assert.equal(outside, 0, 'a quarter of the breath is not between its low and its middle');

  // A command wakes the loop at once and the scene is drawn again, lamp and all.
  await page.evaluate(() => window.machine.apply([{ op: 'press' }]));
  let changed = 0;
  for (let i = 0; i < 50 && changed <= 50; i++) {
    await at(2.1 + 0.05 * i);
    changed = (await inspect(page, before, await keyShot(page, area))).changed;
  }
  assert.ok(changed > 50, 'a press at rest did not draw');
  assert.ok((await page.evaluate(() => window.__draws)) > counted[0]);
  assert.deepEqual(page.errors, []);
  await page.close();
});
