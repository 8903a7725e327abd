// What measure.mjs makes of its readings: the native loop's seconds from trivelox-verify's report,
// taken only from a run that passed, and Node's from the first dot and the result line.
//
//   node --test measure.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { native_seconds, node_seconds } from './measure_times.mjs';

const report = (verdict, one_core_rounds) => ({ verdict, timing: { one_core_rounds } });

test("the native loop's seconds are the 4,000,000 triangles at its median round", () => {
  for (const [rounds, seconds] of [[[8e6, 2e6, 4e6], 1], [[5e6, 1e6, 2e6, 2e6], 2],
                                   [[16e6], 0.25]]) {
    assert.equal(native_seconds(0, report('PASS', rounds), 'v'), seconds, `rounds ${rounds}`);
  }
});

test('a native run that failed or did not pass gives no seconds, saying why', () => {
  for (const [status, verdict] of [[0, 'FAIL'], [1, 'PASS'], [1, 'FAIL'], [0, undefined]]) {
    assert.throws(() => native_seconds(status, report(verdict, [4e6, 4e6, 4e6]), 'build/v'),
                  new RegExp(`^Error: build/v exited ${status}, verdict ${verdict}$`),
                  `status ${status}, verdict ${verdict}`);
  }
});

test("Node's frames 1 to 1999, from the first dot to the result line, scale to 2000 frames", () => {
  for (const [first_dot, result, seconds] of [[500, 2499, 2], [0, 19990, 20], [1.5, 1.5, 0]]) {
    assert.equal(node_seconds(first_dot, result), seconds, `${first_dot} to ${result} ms`);
  }
});
