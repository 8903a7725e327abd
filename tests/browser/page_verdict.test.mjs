// The page's verdict under Node, from the worker's own code and the page maker: which frame it
// names when several differ, a short trace, a module that exits with a failure, a timed interval
// that starts at the clock edge, and known digests without the whole run's.
//
//   TRIVELOX_WEB=<the web folder> node --test page_verdict.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const web = process.env.TRIVELOX_WEB ?? new URL('../../web', import.meta.url).pathname;
const code = readFileSync(join(web, 'worker.js'), 'utf8');
const { verdict_of, run_command, run_timer, frame_count, frame_bytes } = new Function(
    'postMessage', 'self',
    `let onmessage; ${code}; return { verdict_of, run_command, run_timer, frame_count, frame_bytes };`)(
    () => {}, {});

const digest = (n) => n.toString(16).padStart(64, '0');
const known = { whole: digest(99999), frames: Array.from({ length: frame_count }, (_, f) => digest(f)) };
const whole_trace = { frames: [...known.frames], whole: known.whole, size: frame_count * frame_bytes };
const with_frames = (wrong) => ({
  ...whole_trace, whole: digest(1),
  frames: known.frames.map((d, f) => (wrong.includes(f) ? digest(f + 5000) : d)),
});

test('the verdict names the first differing frame, counts every one, and passes only a whole, known run', () => {
  const cases = [
    { what: 'the known run', trace: whole_trace, pass: true, differing: 0, first: -1 },
    { what: 'two wrong frames', trace: with_frames([1500, 700]), pass: false, differing: 2, first: 700 },
    { what: 'frames 0 and 1999', trace: with_frames([1999, 0]), pass: false, differing: 2, first: 0 },
    { what: 'the whole run alone', trace: { ...whole_trace, whole: digest(2) }, pass: false, differing: 0,
      first: -1 },
    { what: 'a trace that ends after frame 1499',
      trace: { frames: known.frames.slice(0, 1500), whole: digest(3), size: 1500 * frame_bytes + 10 },
      pass: false, differing: 500, first: 1500 },
    { what: 'bytes past the last frame', trace: { ...whole_trace, size: frame_count * frame_bytes + 10 },
      pass: false, differing: 0, first: -1 },
    { what: 'the trace program failed', trace: whole_trace, status: 1, pass: false, differing: 0, first: -1 },
    { what: 'the benchmark failed', trace: whole_trace, timed_status: 3, pass: false, differing: 0, first: -1 },
  ];
  for (const c of cases) {
    const v = verdict_of(known, c.trace, c.status ?? 0, c.timed_status ?? 0);
    assert.deepEqual([v.pass, v.differing, v.first], [c.pass, c.differing, c.first], c.what);
  }
});

test('a module that exits with status 1 gives status 1', () => {
  // (module (import "wasi_snapshot_preview1" "proc_exit" ...) (memory (export "memory") 1)
  //   (func (export "_start") (call $exit (i32.const 1))))
  const exits_1 = new WebAssembly.Module(Uint8Array.from([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 8, 2, 96, 1, 127, 0, 96, 0, 0, 2, 36, 1, 22, 119, 97, 115, 105, 95, 115,
    110, 97, 112, 115, 104, 111, 116, 95, 112, 114, 101, 118, 105, 101, 119, 49, 9, 112, 114, 111, 99, 95,
    101, 120, 105, 116, 0, 0, 3, 2, 1, 1, 5, 3, 1, 0, 1, 7, 19, 2, 6, 109, 101, 109, 111, 114, 121, 2, 0, 6,
    95, 115, 116, 97, 114, 116, 0, 1, 10, 8, 1, 6, 0, 65, 1, 16, 0, 11]));
  const status = run_command({ name: 'exits', code: exits_1 }, [], { 1: () => {}, 2: () => {} });
  assert.equal(status, 1);
  assert.equal(verdict_of(known, whole_trace, status, 0).pass, false);
});

test('the timed interval runs from the clock edge before the first dot to the last reading before the result', () => {
  const timer = run_timer();
  timer.on_clock(5);
  timer.on_write();  // the title and the empty bar
  for (const waiting of [6, 7, 9, 10]) {
    timer.on_clock(waiting);  // the wait for the clock edge, at 10
  }
  for (let dot = 0; dot < 50; ++dot) {
    timer.on_write();
  }
  timer.on_clock(1210);
  timer.on_write();  // the result
  assert.equal(timer.seconds(), 1.2);
  assert.equal(timer.laps.length, 50);
});

test('the page maker refuses known digests that are not whole', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'trivelox-page-'));
  try {
    const files = {
      template: '@KNOWN@ @REPORT@ @BENCHMARK@ @TRACE@ @WORKER@ @VERSION@', worker: '', report: '{}',
      benchmark: '', trace: '',
    };
    for (const [name, text] of Object.entries(files)) {
      writeFileSync(join(scratch, name), text);
    }
    const make = (digests) => {
      writeFileSync(join(scratch, 'known'), JSON.stringify(digests));
      return spawnSync(process.execPath, [
        join(web, 'make-page.mjs'), ...Object.keys(files).flatMap((name) => [`--${name}`, join(scratch, name)]),
        '--known', join(scratch, 'known'), '--out', join(scratch, 'page.html')], { encoding: 'utf8' });
    };
    const made = make(known);
    assert.equal(made.status, 0, made.stderr);
    assert.deepEqual(JSON.parse(readFileSync(join(scratch, 'page.html'), 'utf8').split(' ')[0]), known);
    for (const [what, digests] of [
      ['no whole-run digest', { frames: known.frames }],
      ['an empty whole-run digest', { whole: '', frames: known.frames }],
      ['1999 frames', { whole: known.whole, frames: known.frames.slice(0, 1999) }],
    ]) {
      const refused = make(digests);
      assert.notEqual(refused.status, 0, what);
      assert.match(refused.stderr, /make-page: /, what);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('the fineness counts whole ticks, truncated, and the pace the time itself', () => {
  const page = readFileSync(join(web, 'page.html'), 'utf8');
  const source = /\n( *)function timing\([\s\S]*?\n\1\}\n/.exec(page);
  assert.ok(source, 'page.html has its timing function');
  const timing = new Function(`const numerator = 400000000; ${source[0]}; return timing;`)();
  for (const [seconds, figure_of_console, whole, figure] of [
    [0.167, -1, 16, 25000000], [0.169, -1, 16, 25000000], [0.135, -1, 13, 30769230],
    [0.005, -1, 1, 400000000],
    [0.167, 22222222, 18, 22222222],
  ]) {
    const t = timing(seconds, figure_of_console);
    const what = `${seconds} s, the console's figure ${figure_of_console}`;
    assert.equal(t.figure_whole_ticks, whole, what);
    assert.equal(t.figure, figure, what);
    assert.equal(t.next_figure, Math.floor(400000000 / (whole + 1)), what);
    assert.ok(Math.abs(t.ticks - seconds * 100) < 1e-9, what);
    assert.ok(Math.abs(t.one_core_triangles_per_second - 4000000 / seconds) < 1e-3, what);
  }
});
