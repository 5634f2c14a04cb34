// Serves the machine page on loopback and opens it in Debian's headless Chromium, for the
// scripts that make pictures and for the benchmark. The page folder is the built one when
// given, else web/ with three.js taken straight from web/node_modules.

import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
const web = path.join(repo, 'web');
const { chromium } = await import(path.join(web, 'node_modules/playwright-core/index.mjs'));

const TYPES = { html: 'text/html', js: 'text/javascript', mjs: 'text/javascript', png: 'image/png', json: 'application/json' };

export function serve(root = process.env.KESTRUNE_WEB_ROOT || web) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    let file = path.resolve(root, rel);
    if (rel === 'vendor/three.module.js' && !fs.existsSync(file)) file = path.join(web, 'node_modules/three/build/three.module.js');
    const type = TYPES[path.extname(file).slice(1).toLowerCase()];
    if (!type || !file.startsWith(path.resolve(root) + path.sep) && !file.includes('node_modules') || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

export const CHROMIUM_ARGS = [
  '--ignore-gpu-blocklist',
  '--use-gl=angle',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

export async function browser() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-chromium-'));
  const args = [...CHROMIUM_ARGS];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', headless: true, args, viewport: null });
  const close = async () => {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return { context, close };
}

// Opens the page with a host stand-in that records the page's posts.
export async function open(context, url, { width = 1280, height = 800 } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  await page.addInitScript(() => {
    window.__posts = [];
    window.machineHost = { post: (m) => window.__posts.push(JSON.parse(JSON.stringify(m))) };
  });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.__posts.some((m) => m.type === 'ready' || m.type === 'webglError'), null, { timeout: 30000 });
  return page;
}

// A short sending of "KESTRUNE" as paper: marks at 20 wpm with their letters.
export function samplePaper(text = 'CQ DE KESTRUNE', { unit = 0.06, speed = 4.6, start = 1.25 } = {}) {
  const CODE = { A: '.-', B: '-...', C: '-.-.', D: '-..', E: '.', F: '..-.', G: '--.', H: '....', I: '..', J: '.---', K: '-.-', L: '.-..', M: '--', N: '-.', O: '---', P: '.--.', Q: '--.-', R: '.-.', S: '...', T: '-', U: '..-', V: '...-', W: '.--', X: '-..-', Y: '-.--', Z: '--..' };
  const marks = [];
  const glyphs = [];
  let cm = start;
  for (const ch of text) {
    if (ch === ' ') {
      cm += 4 * unit * speed;
      continue;
    }
    for (const s of CODE[ch]) {
      const len = (s === '.' ? 1 : 3) * unit * speed;
      marks.push([cm, cm + len]);
      cm += len + unit * speed;
    }
    cm += 2 * unit * speed;
    glyphs.push({ text: ch, cm: cm - 1.5 * unit * speed });
  }
  const head = marks.length ? marks[marks.length - 1][1] + 4.5875 : 0;
  const commands = [{ op: 'clearTape' }];
  for (const [a, b] of marks) commands.push({ op: 'markStart', cm: a }, { op: 'markEnd', cm: b });
  for (const g of glyphs) commands.push({ op: 'glyph', text: g.text, cm: g.cm });
  commands.push({ op: 'feed', cm: head, rate: 0 });
  return { commands, head, marks, glyphs };
}
