import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BREATH, BREATH_STEPS, breathStepAfter, lampLevel } from '../../web/src/state.js';

// The steps of the resting lamp over many breaths, from a few starting moments.
function steps(from, count) {
  const times = [];
  let t = from;
  for (let i = 0; i < count; i++) {
    t = breathStepAfter(t);
    times.push(t);
  }
  return times;
}

test('the breath is shown in equal steps of its swing, under three a second', () => {
  const swing = BREATH.high - BREATH.low;
  for (const from of [0, 0.3, 2.1, 4.2 * 100 + 1.7, -3]) {
    const times = steps(from, 60);
    let level = lampLevel('breathe', times[0]);
    const gaps = [];
    for (let i = 1; i < times.length; i++) {
      assert.ok(times[i] > times[i - 1], `steps go forward from ${from}`);
      gaps.push(times[i] - times[i - 1]);
      const next = lampLevel('breathe', times[i]);
      // Each step moves the lamp by one share of its swing: no larger step, no step that changes nothing.
      assert.ok(Math.abs(Math.abs(next - level) - swing / BREATH_STEPS) < 1e-9, `step ${i} from ${from}: ${next - level}`);
      level = next;
    }
    const seconds = times.at(-1) - times[0];
    assert.ok((times.length - 1) / seconds < 3, `${times.length - 1} steps in ${seconds} s from ${from}`);
    assert.ok(Math.min(...gaps) > 0.2 && Math.max(...gaps) < 0.6, `gaps from ${from}: ${Math.min(...gaps)}..${Math.max(...gaps)}`);
  }
});

test('the low and the high of the breath are each a step', () => {
  for (const [after, level] of [[0, BREATH.high], [2.1, BREATH.low], [4.2 * 7 + 2.05, BREATH.high]]) {
    const shown = steps(after, 2 * BREATH_STEPS).map((t) => lampLevel('breathe', t));
    assert.ok(shown.some((l) => Math.abs(l - level) < 1e-9), `no step at ${level} after ${after}`);
  }
});
