// Makes the page's committed pictures: web/still.png (the fallback the live view shows when
// the page cannot run), drawn by the page's own still mode, and the live screenshots in
// docs/screenshots/.

import fs from 'node:fs';
import path from 'node:path';
import { serve, browser, open, samplePaper, repo } from './page.mjs';

const { server, url } = await serve();
const { context, close } = await browser();
try {
  const exporter = await open(context, url + 'index.html?export', { width: 1800, height: 1200 });
  const { commands } = samplePaper('KESTRUNE');
  const png = await exporter.evaluate(
    (list) => window.exporter.still({ commands: [{ op: 'release' }, { op: 'light', mode: 'breathe' }, { op: 'frame', name: 'hero' }, ...list], finish: 'silver', width: 1800, height: 1200, camera: null, paperCm: null }),
    commands
  );
  fs.writeFileSync(path.join(repo, 'web/still.png'), Buffer.from(png.split(',')[1], 'base64'));
  await exporter.close();

  const shots = path.join(repo, 'docs/screenshots');
  fs.mkdirSync(shots, { recursive: true });
  const page = await open(context, url + 'index.html', { width: 1440, height: 900 });
  const paper = samplePaper('CQ DE KESTRUNE');
  const ghost = { op: 'ghost', marks: [[2.354 + 1.38, 1.25 + 1.38], [2.63, 2.354], [2.078, 1.25]], text: 'R' };
  for (const [name, finish, framing, extra] of [
    ['hero-silver', 'silver', 'hero', []],
    ['hero-midnight', 'midnight', 'hero', [{ op: 'press' }]],
    ['tape-red', 'red', 'tape', [ghost]],
    ['tape-alpine', 'alpine', 'tape', []],
  ]) {
    await page.evaluate((batch) => window.machine.apply(batch), [
      { op: 'release' }, { op: 'clearGhost' }, { op: 'finish', id: finish }, { op: 'light', mode: 'breathe' },
      ...paper.commands, { op: 'frame', name: framing }, ...extra,
    ]);
    // Let the camera finish its move before the picture.
    await page.waitForTimeout(1400);
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
    console.log('wrote', name);
  }
} finally {
  await close();
  server.close();
}
