import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BREATH, BREATH_STEPS, breathStepAfter, lampLevel } from '../../web/src/state.js';

// The steps of the resting lamp over many breaths, from a few starting moments.
function steps(from, count, n) {
  const times = [];
  let t = from;
  for (let i = 0; i < count; i++) {
    t = breathStepAfter(t, n);
    times.push(t);
  }
  return times;
}

// Steps from low to high, with the most steps a second and the gaps between steps, in s.
const KINDS = [
  { n: BREATH_STEPS.gpu, perSecond: 3, gaps: [0.2, 0.6] },
  { n: BREATH_STEPS.software, perSecond: 1.5, gaps: [0.4, 0.9] },
];

test('the breath is shown in equal steps of its swing, fewer and larger on software GL', () => {
  assert.equal(BREATH_STEPS.gpu, 6);
  assert.equal(BREATH_STEPS.software, 3);
  const swing = BREATH.high - BREATH.low;
  for (const { n, perSecond, gaps: [least, most] } of KINDS)
  for (const from of [0, 0.3, 2.1, 4.2 * 100 + 1.7, -3]) {
    const times = steps(from, 60, n);
    let level = lampLevel('breathe', times[0]);
    const gaps = [];
    for (let i = 1; i < times.length; i++) {
      assert.ok(times[i] > times[i - 1], `steps go forward from ${from}`);
      gaps.push(times[i] - times[i - 1]);
      const next = lampLevel('breathe', times[i]);
      // Each step moves the lamp by one share of its swing: no larger step, no step that changes nothing.
      assert.ok(Math.abs(Math.abs(next - level) - swing / n) < 1e-9, `step ${i} of ${n} from ${from}: ${next - level}`);
      level = next;
    }
    const seconds = times.at(-1) - times[0];
    assert.ok((times.length - 1) / seconds < perSecond, `${times.length - 1} steps of ${n} in ${seconds} s from ${from}`);
    assert.ok(Math.min(...gaps) > least && Math.max(...gaps) < most, `gaps of ${n} from ${from}: ${Math.min(...gaps)}..${Math.max(...gaps)}`);
  }
});

test('the low and the high of the breath are each a step', () => {
  for (const { n } of KINDS) {
    for (const [after, level] of [[0, BREATH.high], [2.1, BREATH.low], [4.2 * 7 + 2.05, BREATH.high]]) {
      const shown = steps(after, 2 * n, n).map((t) => lampLevel('breathe', t));
      assert.ok(shown.some((l) => Math.abs(l - level) < 1e-9), `no step at ${level} after ${after} with ${n}`);
    }
  }
});
