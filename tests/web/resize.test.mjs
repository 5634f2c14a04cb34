import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, waitForPost, setViewport, pngUrl, urlPixels } from './harness.mjs';

// The stage's CSS size in a window of 610 × 664, then sizes at and around the one of an 800 × 700
// window (800 × 422), where the picture once stood still for seconds after the resize, then the
// stage of the window maximised on a screen of 1920 × 1200 device pixels at a ratio of 2 (960 ×
// 600 CSS pixels less the title bar and the window's bars).
const START = { width: 610, height: 400 };
const SIZES = [[800, 422], [799, 422], [801, 422], [800, 421], [800, 423], [790, 422], [960, 316]];
// Display frames from the resize to the first picture drawn at the new size.
const FEW = 4;

// Counts the page's display frames, notes the drawing buffer's size in each frame that draws,
// and the largest anisotropy any texture is given.
function instrument() {
  window.__frames = 0;
  window.__drawn = []; // [frame, buffer width, buffer height]
  window.__anisotropy = 1;
  let drew = false;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => request((t) => {
    window.__frames += 1;
    drew = false;
    f(t);
    const canvas = document.getElementById('machine');
    if (drew) window.__drawn.push([window.__frames, canvas.width, canvas.height]);
  });
  for (const name of ['drawArrays', 'drawElements']) {
    const original = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...args) {
      drew = true;
      return original.apply(this, args);
    };
  }
  for (const name of ['texParameterf', 'texParameteri']) {
    const original = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (target, pname, value) {
      if (pname === 0x84fe) window.__anisotropy = Math.max(window.__anisotropy, value);
      return original.call(this, target, pname, value);
    };
  }
}

// The columns and rows the machine spans in a screenshot of the page (CSS pixels): what is not
// the stage's colour.
async function machineBounds(page) {
  const url = pngUrl(await page.screenshot({ scale: 'css' }));
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let x0 = Infinity;
    let x1 = -Infinity;
    for (let y = 0; y < c.height; y += 2) {
      for (let x = 0; x < c.width; x++) {
        const i = (y * c.width + x) * 4;
        // The stage is #f5f5f7; the body, the deck and their shadow are darker.
        if (Math.abs(d[i] - 0xf5) + Math.abs(d[i + 1] - 0xf5) + Math.abs(d[i + 2] - 0xf7) > 60) {
          x0 = Math.min(x0, x);
          x1 = Math.max(x1, x);
        }
      }
    }
    return { width: c.width, x0, x1 };
  }, url);
}

// The glow's first layer on the page (CSS pixels), once the page rests with it shown.
async function restingLayer(page) {
  const handle = await page.waitForFunction(() => {
    const layer = document.querySelectorAll('canvas')[1];
    if (!layer || layer.style.display !== 'block') return null;
    const r = layer.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }, null, { timeout: 20000, polling: 50 });
  return handle.jsonValue();
}

// The frame around the glow's layers, in device pixels: their outer pixel and three CSS pixels
// outside them, which no level of the lamp changes, as shown at rest and as drawn whole (while a
// press on the stage lasts the page draws the whole machine each frame). The largest difference
// of a colour and where it is (device pixels from the layer's top left).
async function edgeAgainstWhole(page, layer, ratio) {
  const m = 3;
  const clip = { x: layer.x - m, y: layer.y - m, width: layer.width + 2 * m, height: layer.height + 2 * m };
  const picture = async () => urlPixels(page, pngUrl(await page.screenshot({ clip, scale: 'device' })));
  const rest = await picture();
  await page.mouse.move(4, 4);
  await page.mouse.down();
  const drawn = await page.evaluate(() => window.__drawn.length);
  await page.waitForFunction((n) => window.__drawn.length >= n + 2, drawn, { timeout: 20000, polling: 20 });
  const whole = await picture();
  await page.mouse.up();
  const [w, h, a] = rest;
  const b = whole[2];
  const band = m * ratio + 1;
  let most = { d: 0, x: 0, y: 0 };
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (x >= band && x < w - band && y >= band && y < h - band) continue;
      const i = (y * w + x) * 4;
      const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
      if (d > most.d) most = { d, x: x - m * ratio, y: y - m * ratio };
    }
  }
  return most;
}

// Drawn by llvmpipe, as the application draws without a GPU: SwiftShader showed neither fault.
for (const ratio of [1, 2]) {
  test(`at ratio ${ratio} the machine is drawn at each new size within a few frames of the resize, centred, with no seam at the lamp's layers`, async () => {
    const env = await launch({ scale: ratio, llvmpipe: true });
    try {
      const page = await openPage(env, '', { ...START, before: instrument });
      await waitForPost(page, 'keyArea');
      // Textures sampled anisotropically cost llvmpipe seconds a picture at some sizes: on
      // software GL none is.
      assert.equal(await page.evaluate(() => window.__anisotropy), 1, 'a texture is filtered anisotropically on software GL');
      for (const [width, height] of [...SIZES, [START.width, START.height]]) {
        const from = await page.evaluate(() => window.__frames);
        await setViewport(env, page, width, height);
        const want = [Math.round(width * ratio), Math.round(height * ratio)];
        const drawn = await page.waitForFunction(([n, w, h]) => window.__drawn.find((d) => d[0] > n && d[1] === w && d[2] === h) || null, [from, ...want], { timeout: 20000, polling: 20 });
        const [frame] = await drawn.jsonValue();
        assert.ok(frame - from <= FEW, `${width} × ${height}: the first picture at ${want.join(' × ')} came ${frame - from} frames after the resize`);
        const { x0, x1 } = await machineBounds(page);
        const centre = (x0 + x1) / 2;
        assert.ok(Math.abs(centre - width / 2) < width * 0.08, `${width} × ${height}: the machine spans ${x0} to ${x1}, off the middle`);
        const off = await edgeAgainstWhole(page, await restingLayer(page), ratio);
        assert.ok(off.d <= 2, `${width} × ${height}: at the edge of the lamp's layers the picture at rest is ${off.d} off the whole one at (${off.x}, ${off.y})`);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await env.close();
    }
  });
}
