// The finish a page starts in: the host names it in the page's address, so that the page's first
// picture is already in the user's finish, not silver until the host's first batch. The stand-in
// host sends nothing, so every picture these pages draw is in the finish they started in.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, frames, pngUrl, urlPixels } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

// The share of a picture's pixels in the blue of Midnight's paint (0x26324A, lit and shaded):
// blue well above red and no lighter than the machine's shaded metal. Silver, its shadows and the
// stage are grey, nearly none of them that blue.
async function midnightShare(page, url) {
  const [width, height, pixels] = await urlPixels(page, url);
  let blue = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i + 3] > 200 && pixels[i + 2] - pixels[i] >= 16 && pixels[i + 2] <= 170) blue++;
  }
  return blue / (width * height);
}

const CASES = [
  { query: '?finish=midnight', finish: 'midnight' },
  { query: '', finish: 'silver' },
  { query: '?finish=gold', finish: 'silver' },
];

test('the live page draws its first picture in the finish its address names', async () => {
  const shares = {};
  for (const { query, finish } of CASES) {
    const page = await openPage(env, query);
    assert.equal((await page.evaluate(() => window.machine.snapshot())).finish, finish, query);
    await frames(page);
    shares[query] = await midnightShare(page, pngUrl(await page.screenshot()));
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  assert.ok(shares['?finish=midnight'] > 0.02, JSON.stringify(shares));
  assert.ok(shares[''] < 0.002 && shares['?finish=gold'] < 0.002, JSON.stringify(shares));
});

test('the export page starts in the finish its address names, its warm-up and first frame too', async () => {
  for (const { query, finish } of CASES) {
    const page = await openPage(env, query ? `?export&${query.slice(1)}` : '?export', { width: 400, height: 300 });
    // Asked before any video is loaded: the picture the page has from its start.
    const first = await page.evaluate(() => window.exporter.frame(0));
    assert.equal((await page.evaluate(() => window.machine.snapshot())).finish, finish, query);
    const share = await midnightShare(page, first);
    assert.ok(finish === 'midnight' ? share > 0.02 : share < 0.002, `${query}: ${share}`);
    // A video loaded without a finish of its own stays in the page's.
    await page.evaluate(() => window.exporter.load([], { width: 320, height: 200 }));
    await page.evaluate(() => window.exporter.frame(0));
    assert.equal((await page.evaluate(() => window.machine.snapshot())).finish, finish, query);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});
