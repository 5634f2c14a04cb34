// Times the page's export mode in headless Chromium on software GL: video frames at the
// square format's machine size (1080x720) and stills 2900 px wide.
// Usage: node bench/web/frames.mjs [frames=90]

import { serve, browser, open, samplePaper } from '../../tools/web/page.mjs';

const count = Number(process.argv[2] || 90);
const { server, url } = await serve();
const { context, close } = await browser();
try {
  const page = await open(context, url + 'index.html?export', { width: 1080, height: 720 });
  // A script like the video one: the paper printing a word at 20 wpm over the frames.
  const paper = samplePaper('PARIS PARIS');
  const steps = [{ t: 0, commands: [{ op: 'finish', id: 'silver' }, { op: 'frame', name: 'hero' }, { op: 'clearTape' }, { op: 'light', mode: 'breathe' }, { op: 'feed', cm: 0, rate: 0 }, { op: 'release' }] }];
  paper.marks.forEach(([a, b], i) => {
    const t = 0.8 + a / 4.6;
    steps.push({ t, commands: [{ op: 'press' }, { op: 'markStart', cm: a }, { op: 'feed', cm: a, rate: 4.6 }] });
    steps.push({ t: 0.8 + b / 4.6, commands: [{ op: 'release' }, { op: 'markEnd', cm: b }, { op: 'feed', cm: b, rate: 4.6 }] });
    void i;
  });
  await page.evaluate((s) => window.exporter.load(s, { finish: 'silver', width: 1080, height: 720 }), steps);
  await page.evaluate(() => window.exporter.frame(0)); // compile shaders before timing
  const frameMs = await page.evaluate((n) => {
    const t0 = performance.now();
    for (let k = 1; k <= n; k++) window.exporter.frame(k / 30);
    return (performance.now() - t0) / n;
  }, count);
  const stillMs = [];
  for (let i = 0; i < 3; i++) {
    stillMs.push(await page.evaluate((list) => {
      const t0 = performance.now();
      window.exporter.still({ commands: list, finish: 'midnight', width: 2900, height: 1900, camera: null, paperCm: null });
      return performance.now() - t0;
    }, paper.commands));
  }
  console.log(`frame 1080x720: ${frameMs.toFixed(1)} ms (${count} frames; a 30 s video's 900 frames take ${((frameMs * 900) / 1000).toFixed(1)} s)`);
  console.log(`still 2900x1900: ${Math.min(...stillMs).toFixed(0)} ms best of 3 (${stillMs.map((v) => v.toFixed(0)).join(', ')})`);
} finally {
  await close();
  server.close();
}
