// Test harness: serves the built page folder on loopback exactly as the application's
// scheme does (only .html .js .mjs .png .json .ttf .otf) and drives it in Debian's headless Chromium.

import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = await import(path.join(repo, 'web/node_modules/playwright-core/index.mjs'));

export const root = process.env.KESTRUNE_WEB_ROOT || path.join(repo, 'build/default/share/kestrune/web');
const TYPES = { html: 'text/html', js: 'text/javascript', mjs: 'text/javascript', png: 'image/png', json: 'application/json', ttf: 'font/ttf', otf: 'font/otf' };

export function serve() {
  const base = fs.realpathSync(root);
  const server = http.createServer((req, res) => {
    const pieces = new URL(req.url, 'http://host').pathname.slice(1).split('/');
    const file = path.join(base, ...pieces.map(decodeURIComponent));
    const type = TYPES[path.extname(file).slice(1).toLowerCase()];
    const ok = type && !pieces.some((p) => p === '' || p === '.' || p === '..') && file.startsWith(base + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile();
    if (!ok) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': type }).end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

// An X server of the test's own (Xvfb): { display, close() }.
async function ownDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.once('error', reject);
    server.once('exit', () => reject(new Error('Xvfb exited at start')));
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
  });
  server.removeAllListeners('exit');
  return { display, close: () => server.kill() };
}

// `scale`: the device pixel ratio Chromium draws the page at. `llvmpipe`: WebGL drawn by Mesa's
// llvmpipe, as the application draws on a machine without a GPU (a window on an X server of the
// test's own), instead of SwiftShader.
export async function launch({ scale = null, llvmpipe = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-web-test-'));
  const gl = llvmpipe ? ['--use-angle=gl'] : ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  const args = [
    '--ignore-gpu-blocklist', '--use-gl=angle', ...gl,
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Chromium's own scale, as a HiDPI screen gives it: an emulated one leaves the canvas's device
  // pixel size at its CSS size.
  if (scale !== null) args.push(`--force-device-scale-factor=${scale}`);
  const x = llvmpipe ? await ownDisplay() : null;
  const env = x ? { ...process.env, DISPLAY: x.display } : process.env;
  const context = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', headless: !x, args, env, viewport: null }).catch((e) => {
    x?.close();
    throw e;
  });
  const { server, url } = await serve();
  return {
    context,
    url,
    scale,
    async close() {
      await context.close();
      server.close();
      x?.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Opens the page with a stand-in host that records every post; `before` runs first in the page.
export async function openPage(env, query = '', { width = 960, height = 640, before = null, waitFor = 'ready' } = {}) {
  const page = await env.context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await setViewport(env, page, width, height);
  await page.addInitScript(() => {
    window.__posts = [];
    window.machineHost = { post: (m) => window.__posts.push(JSON.parse(JSON.stringify(m))) };
  });
  if (before) await page.addInitScript(before);
  await page.goto(env.url + 'index.html' + query);
  if (waitFor) await waitForPost(page, waitFor);
  return page;
}

// Sizes the page in CSS pixels, keeping the ratio the browser was launched with.
export async function setViewport(env, page, width, height) {
  if (env.scale === null) {
    await page.setViewportSize({ width, height });
    return;
  }
  // The override lasts as long as its session: one per page, kept with it.
  page.metrics ??= await env.context.newCDPSession(page);
  await page.metrics.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 0, mobile: false });
}

export async function posts(page) {
  return page.evaluate(() => window.__posts);
}

// Waits for a post of this type; `where` (a function of the post and `arg`, run in the page,
// so it must not capture variables) narrows it down.
export async function waitForPost(page, type, where = null, arg = null, timeout = 20000) {
  const handle = await page.waitForFunction(([t, src, a]) => {
    const f = src ? (0, eval)(src) : null;
    return window.__posts.find((m) => m.type === t && (!f || f(m, a))) || null;
  }, [type, where ? where.toString() : null, arg], { timeout });
  return handle.jsonValue();
}

// Waits until the page has run `count` more display frames and its clock has moved `ms` on. A busy
// machine can hold the compositor's ticks off for long: past `timeout` ms of the wall clock (the
// page's clock may be the test's) it fails, saying how far it got.
export async function displayFrames(page, { count = 1, ms = 0, timeout = 20000 } = {}) {
  const ran = await page.evaluate(([n, span, limit]) => new Promise((resolve) => {
    const t0 = performance.now();
    let seen = 0;
    const timer = setTimeout(() => resolve(seen), limit);
    const step = () => {
      seen += 1;
      if (seen >= n && performance.now() - t0 >= span) {
        clearTimeout(timer);
        resolve(-1);
      } else {
        requestAnimationFrame(step);
      }
    };
    requestAnimationFrame(step);
  }), [count, ms, timeout]);
  assert.ok(ran < 0, `${ran} display frames in ${timeout / 1000} s, waiting for ${count} over ${ms} ms`);
}

// Waits until the live page has drawn for at least `ms` more milliseconds.
export async function frames(page, ms = 150) {
  await displayFrames(page, { ms });
}

// Decodes image data URLs in the page and compares them pixel by pixel.
export async function inspect(page, url, other = null) {
  return page.evaluate(async ([a, b]) => {
    const load = (src) => new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error('undecodable image'));
      img.src = src;
    });
    const pixels = (img) => {
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const ia = await load(a);
    const w = ia.naturalWidth;
    const h = ia.naturalHeight;
    const pa = pixels(ia);
    // The host's rule: every fourth row and column, alpha above 200.
    let looked = 0;
    let opaque = 0;
    for (let y = 0; y < h; y += 4) {
      for (let x = 0; x < w; x += 4) {
        looked++;
        if (pa[(y * w + x) * 4 + 3] > 200) opaque++;
      }
    }
    const mean = [0, 0, 0];
    let n = 0;
    for (let i = 0; i < pa.length; i += 4) {
      if (pa[i + 3] > 200) {
        mean[0] += pa[i];
        mean[1] += pa[i + 1];
        mean[2] += pa[i + 2];
        n++;
      }
    }
    const out = { width: w, height: h, opaqueShare: looked ? opaque / looked : 0, mean: mean.map((v) => (n ? v / n : 0)) };
    if (b) {
      const pb = pixels(await load(b));
      let changed = 0;
      let sx = 0;
      let sy = 0;
      for (let i = 0; i < pa.length; i += 4) {
        const d = Math.max(Math.abs(pa[i] - pb[i]), Math.abs(pa[i + 1] - pb[i + 1]), Math.abs(pa[i + 2] - pb[i + 2]), Math.abs(pa[i + 3] - pb[i + 3]));
        if (d > 40) {
          changed++;
          sx += (i / 4) % w;
          sy += Math.floor(i / 4 / w);
        }
      }
      out.changed = changed;
      out.cx = changed ? sx / changed : NaN;
      out.cy = changed ? sy / changed : NaN;
    }
    return out;
  }, [url, other]);
}

export const pngUrl = (buffer) => 'data:image/png;base64,' + buffer.toString('base64');

// The pixels of a PNG given as a data URL, read in the page: [width, height, [r, g, b, a, ...]].
export async function urlPixels(page, url) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    c.getContext('2d').drawImage(img, 0, 0);
    return [c.width, c.height, Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)];
  }, url);
}
