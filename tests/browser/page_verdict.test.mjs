// The page's verdict under Node, from the worker's own code and the page maker: which frame it
// names when several differ, a short trace, a module that exits with a failure, a timed interval
// that starts at the clock edge, and known digests without the whole run's. And the page's own
// functions: the score, the verdict's lines, the pace of workers together, the charts' geometry,
// the reports it reads and keeps.
//
//   TRIVELOX_WEB=<the web folder> node --test page_verdict.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { check_chart, read_chart } from './chart_check.mjs';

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
      template: '@KNOWN@ @REPORT@ @BENCHMARK@ @TRACE@ @WORKER@ @VERSION@ @BUILD@', worker: '', report: '{}',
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

// The page's own functions, taken from page.html by name (each a top-level function of its script,
// which ends where its indentation closes it), evaluated together with the names in `scope`.
function page_functions_in(scope, ...names) {
  const page = readFileSync(join(web, 'page.html'), 'utf8');
  const sources = names.map((name) => {
    const source = new RegExp(`\\n( *)function ${name}\\([\\s\\S]*?\\n\\1\\}\\n`).exec(page);
    assert.ok(source, `page.html has its ${name} function`);
    return source[0];
  });
  return new Function(...Object.keys(scope), `${sources.join('\n')}; return { ${names.join(', ')} };`)(
      ...Object.values(scope));
}
const page_functions = (...names) => page_functions_in({}, ...names);
const { score_of, json_report, parse_report, kept_entries, compare_rows, engine_of, together, fill, verdict_lines } =
    page_functions('median', 'spread_percent', 'score_of', 'json_report', 'report_problem', 'parse_report',
                   'kept_entries', 'compare_rows', 'engine_of', 'together', 'fill', 'verdict_lines');
const report_table = JSON.parse(readFileSync(new URL('../../tools/report_fields.json', import.meta.url), 'utf8'));
const native = JSON.parse(readFileSync(new URL('fixtures/trivelox-verify-x86_64.json', import.meta.url), 'utf8'));
const close_to = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) <= Math.abs(expected) * 1e-12, `${what}: ${actual}, not ${expected}`);

test('the score: medians of the rounds, every CPU the sum of the workers\' rounds of each number, busy past 3 %', () => {
  // Seconds per round; 1 s is 1000 triangles per second with 1000 triangles a round.
  const cases = [
    { what: 'steady, one CPU', one: [1, 1, 1, 1, 1], threads: null,
      one_core: 1000, all: 1000, speed_up: 1, one_spread: 0, all_spread: null, busy: false, median_round: 0 },
    { what: 'the median, not the mean, nor the fastest', one: [1, 2, 0.5, 1.25, 1], threads: null,
      one_core: 1000, all: 1000, speed_up: 1, one_spread: 150, all_spread: null, busy: true, median_round: 0 },
    { what: 'two workers, the k-th rounds summed', one: [1, 1, 1],
      threads: [[1, 0.5, 1], [2, 1, 1]], one_core: 1000, all: 2000, speed_up: 2,
      one_spread: 0, all_spread: 75, busy: true, median_round: 0 },
    { what: 'four workers, each a steady 2 s', one: [1.01, 1, 0.99], threads: [[2, 2, 2], [2, 2, 2], [2, 2, 2], [2, 2, 2]],
      one_core: 1000, all: 2000, speed_up: 2, one_spread: (1000 / 0.99 - 1000 / 1.01) / 10, all_spread: 0,
      busy: false, median_round: 1 },
    { what: 'exactly 3 % apart is not busy', one: [1, 1000 / 1030, 1], threads: null,
      one_core: 1000, all: 1000, speed_up: 1, one_spread: 3, all_spread: null, busy: false, median_round: 0 },
    { what: 'steady on one core, busy on every CPU', one: [1, 1, 1], threads: [[1, 1, 1], [1, 1.5, 1]],
      one_core: 1000, all: 2000, speed_up: 2, one_spread: 0, all_spread: (1000 - 1000 / 1.5) / 20,
      busy: true, median_round: 0 },
  ];
  for (const c of cases) {
    const s = score_of(c.one, c.threads, 1000);
    close_to(s.one_core_triangles_per_second, c.one_core, `${c.what}: one core`);
    close_to(s.all_cpus_triangles_per_second, c.all, `${c.what}: every CPU`);
    close_to(s.speed_up, c.speed_up, `${c.what}: speed-up`);
    close_to(s.one_core_spread_percent, c.one_spread, `${c.what}: one-core spread`);
    if (c.all_spread === null) {
      assert.equal(s.all_cpus_spread_percent, null, c.what);
      assert.equal(s.all_cpus_rounds, null, `${c.what}: rounds of every CPU not measured`);
    } else {
      close_to(s.all_cpus_spread_percent, c.all_spread, `${c.what}: all-CPU spread`);
      assert.equal(s.all_cpus_rounds.length, c.one.length, c.what);
    }
    assert.equal(s.all_cpus_threads, c.threads ? c.threads.length : 1, c.what);
    assert.deepEqual(s.one_core_rounds.map((v) => Math.round(v * 1e6) / 1e6),
                     c.one.map((v) => Math.round((1000 / v) * 1e6) / 1e6), c.what);
    assert.equal(s.busy, c.busy, c.what);
    assert.equal(s.busy_reason === null, !c.busy, `${c.what}: a reason exactly when busy`);
    assert.equal(s.median_round, c.median_round, c.what);
  }
  assert.match(score_of([1, 1.5, 1], [[1, 1, 1], [1, 1, 1]], 1000).busy_reason,
               /^the one-core rounds were 33\.3 % apart \(more than 3 %\)$/);
  assert.match(score_of([1, 1, 1], [[1, 1, 1], [1, 2, 1]], 1000).busy_reason,
               /^the rounds on every CPU were 25\.0 % apart \(more than 3 %\)$/);
});

test('the JSON report follows the table: every section\'s keys in order, absent values and sections null', () => {
  const report = json_report(report_table.json, {
    verdict: 'PASS', frames: 2000, differing_frames: 0, first_differing_frame: null, version: '1.0.0',
    cpu_model: 'unknown', logical_cpus: 4, ticks: 20.5, one_core_triangles_per_second: 19e6,
    one_core_rounds: [19e6, 19e6, 19e6], speed_up: 1, busy: false, all_cpus_pinned: false,
    all_cpus_seconds: Infinity, step_percent: NaN, interval_milliseconds: 205,
  });
  const sections = Object.entries(report_table.json);
  assert.deepEqual(Object.keys(report), [...report_table.json[''], ...sections.filter(([s]) => s).map(([s]) => s)]);
  for (const [section, keys] of sections.filter(([s]) => s && s !== 'first_differing_value')) {
    assert.deepEqual(Object.keys(report[section]), keys, section);
  }
  assert.equal(report.first_differing_value, null, 'a section with nothing in it');
  assert.equal(report.first_differing_frame, null);
  assert.equal(report.against, null);
  assert.equal(report.build.version, '1.0.0');
  assert.equal(report.build.commit, null);
  assert.equal(report.machine.logical_cpus, 4);
  assert.equal(report.timing.all_cpus_seconds, null, 'not finite: null');
  assert.equal(report.timing.step_percent, null, 'not a number: null');
  assert.equal(report.timing.one_core_on_cpu_percent, null, 'not measured: null, not 0');
  assert.equal(report.timing.busy, false, 'false is a value');
  assert.equal(report.timing.all_cpus_pinned, false);
  assert.deepEqual(report.timing.one_core_rounds, [19e6, 19e6, 19e6]);
  assert.equal('interval_milliseconds' in report.timing, false, 'only the table\'s keys');
  for (const key of ['one_core_rounds', 'one_core_spread_percent', 'one_core_on_cpu_percent', 'all_cpus_rounds',
                     'all_cpus_spread_percent', 'all_cpus_on_cpu_percent', 'all_cpus_pinned', 'busy', 'busy_reason']) {
    assert.ok(report_table.json.timing.includes(key), `the table's timing has ${key}`);
  }
});

// trivelox-verify's JSON as each version since its first wrote it: the saved report of this
// tree's native build, less the keys an older version did not have, more those a newer one has.
const older = (report, gone) => ({ ...report, timing: Object.fromEntries(
    Object.entries(report.timing).filter(([key]) => !gone.includes(key))) });
const versions = [
  ['the first --json (f144cb2)', older(native, ['all_cpus_threads_asked', 'all_cpus_threads_refused'])],
  ['with the threads asked and refused (a770c8b)', native],
  ['with the rounds', { ...native, timing: { ...native.timing, one_core_rounds: [4.6e7, 4.7e7, 4.68e7],
                                             one_core_spread_percent: 2.1, one_core_on_cpu_percent: 99.5,
                                             all_cpus_rounds: [5.9e8, 6e8, 5.95e8], all_cpus_spread_percent: 1.7,
                                             all_cpus_on_cpu_percent: 98, all_cpus_pinned: true, busy: false,
                                             busy_reason: null } }],
  ['busy, from a machine that does not know its CPUs', { ...native,
    machine: { ...native.machine, logical_cpus: 'unknown' },
    timing: { ...native.timing, all_cpus_triangles_per_second: null, speed_up: null, busy: true,
              busy_reason: 'the threads could not run side by side' } }],
  ['the page\'s own', json_report(report_table.json, {
    verdict: 'FAIL', frames: 2000, differing_frames: 3, first_differing_frame: 7, version: '1.0.0',
    compiler: 'Clang 14.0.6', architecture: 'wasm32 (WebAssembly) in Firefox 140.0 (Gecko, SpiderMonkey)',
    cpu_model: 'unknown', logical_cpus: 2, os: 'Mozilla/5.0', kernel: 'unknown',
    one_core_triangles_per_second: 2e7, all_cpus_triangles_per_second: 4e7, all_cpus_threads: 2, speed_up: 2,
    busy: false })],
];

test('reports of every version of trivelox-verify --json, and the page\'s own, are taken as they are', () => {
  for (const [what, report] of versions) {
    const taken = parse_report(JSON.stringify(report, null, 2));
    assert.equal(taken.problem, undefined, what);
    assert.deepEqual(taken.report, report, what);
  }
});

test('anything else is refused with a one-line reason', () => {
  const with_timing = (timing) => JSON.stringify({ ...native, timing: { ...native.timing, ...timing } });
  const cases = [
    ['', /there is no report/],
    ['   \n', /there is no report/],
    ['not a report', /not JSON/],
    ['{"verdict": "PASS",', /not JSON/],
    ['[1, 2]', /not an object/],
    ['null', /not an object/],
    ['"PASS"', /not an object/],
    ['{}', /no "verdict"/],
    [JSON.stringify({ ...native, verdict: '<img src=x onerror=alert(1)>' }), /no "verdict"/],
    [JSON.stringify({ ...native, frames: '2000' }), /"frames"/],
    [JSON.stringify({ ...native, machine: null }), /"machine" is not an object/],
    [JSON.stringify({ ...native, build: [] }), /"build" is not an object/],
    [JSON.stringify({ ...native, build: { ...native.build, version: 1 } }), /no "version"/],
    [JSON.stringify({ ...native, machine: { ...native.machine, os: { text: 'x' } } }), /"os" is not text/],
    [with_timing({ one_core_triangles_per_second: '46792403' }), /one_core_triangles_per_second/],
    [with_timing({ one_core_triangles_per_second: null }), /one_core_triangles_per_second/],
    [with_timing({ all_cpus_triangles_per_second: 'fast' }), /"all_cpus_triangles_per_second" is not a number/],
    [with_timing({ busy: 'no' }), /"busy"/],
    [JSON.stringify(native).padEnd(1000001), /longer than a report/],
  ];
  for (const [text, reason] of cases) {
    const { report, problem } = parse_report(text);
    assert.equal(report, undefined, text.slice(0, 60));
    assert.match(problem, /^Not compared: /, text.slice(0, 60));
    assert.match(problem, reason, text.slice(0, 60));
    assert.doesNotMatch(problem, /\n/, 'one line');
  }
});

test('kept results: what cannot be read is counted and left out, the rest listed', () => {
  const entry = { kept: '2026-11-01T10:00:00.000Z', report: native, text: ['score: 1', 'PASS'] };
  const cases = [
    [null, 0, 0],
    ['{not json', 0, 1],
    ['{"kept": 1}', 0, 1],
    [JSON.stringify([entry, entry]), 2, 0],
    [JSON.stringify([entry, null, 5, { ...entry, kept: 'yesterday' }, { ...entry, report: { verdict: 'PASS' } },
                     { ...entry, text: 'score' }, { ...entry, text: [1] }]), 1, 6],
  ];
  for (const [text, listed, unread] of cases) {
    const kept = kept_entries(text);
    assert.deepEqual([kept.entries.length, kept.unread], [listed, unread], String(text).slice(0, 60));
  }
});

test('the comparison: each score a ratio to the first report\'s, what was not measured said so', () => {
  const own = versions.at(-1)[1];
  const rows = compare_rows([{ label: 'this page', report: own }, { label: 'native', report: native },
                             { label: 'busy', report: versions[3][1] }]);
  const row = (heading) => rows.find(([h]) => h === heading).slice(1);
  assert.deepEqual(rows.map(([h]) => h),
                   ['report', 'machine', 'processor', 'OS', 'build', 'verdict', 'one core', 'every CPU', 'busy']);
  assert.deepEqual(row('report'), ['this page', 'native', 'busy']);
  assert.deepEqual(row('one core'), ['20000000 triangles per second, 1.00 \u00d7 the first',
                                     '46792403 triangles per second, 2.34 \u00d7 the first',
                                     '46792403 triangles per second, 2.34 \u00d7 the first']);
  assert.deepEqual(row('every CPU'), ['40000000 triangles per second, 1.00 \u00d7 the first, 2 at once',
                                      '595631342 triangles per second, 14.89 \u00d7 the first, 15 at once',
                                      'not measured']);
  assert.deepEqual(row('processor'), ['unknown', 'AMD EPYC', 'AMD EPYC']);
  assert.deepEqual(row('machine'), ['2 logical CPUs', '15 logical CPUs, Linux 7.3.0-fc-v793',
                                    'unknown logical CPUs, Linux 7.3.0-fc-v793']);
  assert.deepEqual(row('verdict'), ['FAIL', 'PASS', 'PASS']);
  assert.deepEqual(row('busy'), ['no', 'not said (an older report)', 'yes: the threads could not run side by side']);
  assert.match(row('build')[1], /^1\.0\.0 \(commit [0-9a-f]{12}\), GCC 12\.2\.0, x86-64/);
});

test('the engine is named from the user agent', () => {
  for (const [agent, engine] of [
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/156.0.0.0 Safari/537.36',
     'Chromium 156.0.0.0 (Blink, V8)'],
    ['Mozilla/5.0 (X11; Linux x86_64; rv:140.0) Gecko/20100101 Firefox/140.0', 'Firefox 140.0 (Gecko, SpiderMonkey)'],
    ['Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
     'WebKit 605.1.15 (JavaScriptCore)'],
    ['curl/8.0', 'an engine that does not name itself'],
  ]) {
    assert.equal(engine_of(agent), engine, agent);
  }
});

test('workers at once: the time from the first start to the last end, and every worker\'s triangles over it', () => {
  // Milliseconds on the shared time line; 1000 triangles a worker.
  const cases = [
    { what: 'one worker', intervals: [{ start: 5000, end: 5250 }], seconds: 0.25, pace: 4000 },
    { what: 'two, side by side', intervals: [{ start: 0, end: 500 }, { start: 0, end: 500 }], seconds: 0.5, pace: 4000 },
    { what: 'the second started later', intervals: [{ start: 0, end: 400 }, { start: 100, end: 500 }],
      seconds: 0.5, pace: 4000 },
    { what: 'the first listed started last', intervals: [{ start: 100, end: 500 }, { start: 0, end: 400 }],
      seconds: 0.5, pace: 4000 },
    { what: 'the first to start ended last', intervals: [{ start: 0, end: 1000 }, { start: 200, end: 300 }],
      seconds: 1, pace: 2000 },
    { what: 'three, one after another', intervals: [{ start: 0, end: 100 }, { start: 200, end: 300 }, { start: 100, end: 200 }],
      seconds: 0.3, pace: 10000 },
  ];
  for (const c of cases) {
    const t = together(c.intervals, 1000);
    close_to(t.seconds, c.seconds, `${c.what}: seconds`);
    close_to(t.triangles_per_second, c.pace, `${c.what}: triangles per second`);
  }
});

test('the verdict\'s lines say what failed, and none contradicts another', () => {
  const sentence = (name, values) => fill(report_table.sentences[name], values);
  const known_good = digest(99999);
  const other = digest(7);
  const pass = { verdict: 'PASS', frames: 2000, differing_frames: 0, first_differing_frame: null,
                 whole_run_sha256: known_good, known_good_whole_run_sha256: known_good, trace_status: 0,
                 benchmark_status: 0 };
  const passed = ['PASS: all 2000 frames match the known-good digests', '', 'pass'];
  const failed = (n) => [`FAIL: ${n} of 2000 frames differ from the known-good digests`, '', 'fail'];
  const known_line = [`whole run SHA-256: ${known_good} (known good)`, known_good];
  const other_line = [`whole run SHA-256: ${other}, known good: ${known_good}`, other];
  const matching = 'every frame and the whole run match the known-good digests';
  const cases = [
    { what: 'a pass', values: pass, lines: [passed, known_line] },
    { what: 'frame 7 differs', values: { ...pass, verdict: 'FAIL', differing_frames: 3, first_differing_frame: 7,
                                         whole_run_sha256: other },
      lines: [failed(3), 'first frame that differs: 7', other_line] },
    { what: 'frame 0 differs', values: { ...pass, verdict: 'FAIL', differing_frames: 1, first_differing_frame: 0,
                                         whole_run_sha256: other },
      lines: [failed(1), 'first frame that differs: 0', other_line] },
    { what: 'the whole run alone', values: { ...pass, verdict: 'FAIL', whole_run_sha256: other },
      lines: [failed(0), 'every frame matches, but the whole run does not', other_line] },
    { what: 'the timed run failed', values: { ...pass, verdict: 'FAIL', benchmark_status: 3 },
      lines: [failed(0), `failed: the timed run, with exit status 3; ${matching}`, known_line,
              'exit status: trivelox-trace 0, trivelox 3'] },
    { what: 'the trace run failed', values: { ...pass, verdict: 'FAIL', trace_status: 1 },
      lines: [failed(0), `failed: the trace run, with exit status 1; ${matching}`, known_line,
              'exit status: trivelox-trace 1, trivelox 0'] },
    { what: 'the trace run exited with -1 (exit(-1), as proc_exit hands it to JavaScript)',
      values: { ...pass, verdict: 'FAIL', trace_status: -1 },
      lines: [failed(0), `failed: the trace run, with exit status -1; ${matching}`, known_line,
              'exit status: trivelox-trace -1, trivelox 0'] },
    { what: 'both failed', values: { ...pass, verdict: 'FAIL', trace_status: 1, benchmark_status: 3 },
      lines: [failed(0), `failed: the timed run, with exit status 3, and the trace run, with exit status 1; ${matching}`,
              known_line, 'exit status: trivelox-trace 1, trivelox 3'] },
    { what: 'the timed run failed and the whole run differs',
      values: { ...pass, verdict: 'FAIL', benchmark_status: 3, whole_run_sha256: other },
      lines: [failed(0), 'every frame matches, but the whole run does not', other_line,
              'exit status: trivelox-trace 0, trivelox 3'] },
    { what: 'the timed run failed and frame 1999 differs',
      values: { ...pass, verdict: 'FAIL', benchmark_status: 3, differing_frames: 1, first_differing_frame: 1999,
                whole_run_sha256: other },
      lines: [failed(1), 'first frame that differs: 1999', other_line, 'exit status: trivelox-trace 0, trivelox 3'] },
  ];
  for (const c of cases) {
    assert.deepEqual(verdict_lines(sentence, c.values), c.lines, c.what);
  }
});

// The page's chart, drawn into a tree of the DOM's shape, and read back as the browser tests read
// it from the page.
const fake_document = {
  createElementNS: (space, name) => {
    const attributes = new Map();
    return { localName: name, children: [], textContent: '', setAttribute: (key, value) => attributes.set(key, String(value)),
             getAttribute: (key) => attributes.get(key) ?? null, appendChild(child) { this.children.push(child); } };
  },
};
const { chart } = page_functions_in({ document: fake_document, svg_space: 'http://www.w3.org/2000/svg' }, 'svg', 'chart');

test('the charts: bars on the y labels\' scale, each in its place, the axis a tenth past the tallest', () => {
  const laps = (f) => Array.from({ length: 50 }, (_, i) => [i + 1, f(i)]);
  const cases = [
    { what: 'the pace on 1 to 4 workers', points: [[1, 19.9], [2, 39.1], [3, 55], [4, 76.4]], width: 600 },
    { what: 'past 100 on the y axis', points: [[1, 20], [2, 41], [3, 62], [4, 80], [5, 101], [6, 120]], width: 600 },
    { what: 'past 1000, at a phone\'s width', points: [[1, 95], [2, 740], [3, 1500]], width: 260 },
    { what: 'one worker', points: [[1, 7]], width: 600 },
    { what: 'laps on a fine timer', points: laps((i) => 4 + (i % 7) * 0.1), width: 600, x_ticks: [1, 25, 50] },
    { what: 'laps of 4 or 5 steps of 1 ms', points: laps((i) => (i % 3 === 0 ? 5.4 : 4.2)), width: 260, step: 1,
      x_ticks: [1, 25, 50] },
    { what: 'laps of 16 steps of 0.25 ms', points: laps(() => 4), width: 600, step: 0.25, x_ticks: [1, 25, 50] },
    { what: 'a lap under half a step', points: laps((i) => (i === 7 ? 0.4 : 3)), width: 600, step: 1,
      x_ticks: [1, 25, 50] },
  ];
  for (const c of cases) {
    const drawn = chart('title', 'x', 'y', c.points, { width: c.width, step: c.step, x_ticks: c.x_ticks });
    check_chart(read_chart(drawn), { count: c.points.length, step: c.step, values: c.points.map(([, y]) => y),
                                     x_ticks: c.x_ticks, what: c.what });
  }
});
