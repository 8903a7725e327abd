// The page trivelox.html in a real browser engine (TRIVELOX_ENGINE: chromium, firefox or webkit;
// see engines.mjs), opened from disk and from a loopback server, at a desktop's size and a
// phone's.
//
//   TRIVELOX_ENGINE=firefox TRIVELOX_PAGE=<built page> TRIVELOX_WRONG_PAGE=<page with frame N's
//   digest wrong> TRIVELOX_WRONG_FRAME=N TRIVELOX_WHOLE_RUN_DIGEST=<hex>
//   TRIVELOX_SCREENSHOTS=<folder for the PNGs> node --test page.test.mjs
//
// TRIVELOX_LAUNCHES=N instead opens the page N times, each in a new browser window, and asks
// every one to reach its result.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chart_in, check_chart } from './chart_check.mjs';
import { launch, NoAnswer } from './engines.mjs';

const engine = process.env.TRIVELOX_ENGINE;
const page_file = process.env.TRIVELOX_PAGE;
const wrong_file = process.env.TRIVELOX_WRONG_PAGE;
const wrong_frame = Number(process.env.TRIVELOX_WRONG_FRAME);
const whole_run = process.env.TRIVELOX_WHOLE_RUN_DIGEST;
const screenshots = process.env.TRIVELOX_SCREENSHOTS;
const launches = Number(process.env.TRIVELOX_LAUNCHES ?? 0);
const phone = { width: 390, height: 844 };

let browser;
let server;
let served;  // the page's address on the loopback server
let served_wrong;

before(async () => {
  // Composited, as a person's WebKit shows the page: its screenshots need that.
  browser = await launch(engine, { compositing: true });
  const bodies = { '/trivelox.html': readFileSync(page_file),
                   '/trivelox-wrong-digest.html': readFileSync(wrong_file) };
  server = createServer((request, response) => {
    const body = bodies[new URL(request.url, 'http://x').pathname];
    if (body) {
      // Cross-origin isolated, as a server can make it: the timer's step is then finer.
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8',
                                'cross-origin-opener-policy': 'same-origin',
                                'cross-origin-embedder-policy': 'require-corp' });
      response.end(body);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  served = `http://127.0.0.1:${server.address().port}/trivelox.html`;
  served_wrong = served.replace('trivelox.html', 'trivelox-wrong-digest.html');
});

after(async () => {
  await browser?.close();
  server?.close();
});

// test(name, body), but run once more from its start (once at most) with the driver started again
// when the driver gave no answer to a call: it hung, and the page had no part in that. Each
// restart, and why, is a diagnostic of the test.
function page_test(name, body) {
  test(name, async (t) => {
    let told = browser.restarts?.length ?? 0;
    const tell = () => {
      for (const restart of browser.restarts?.slice(told) ?? []) {
        t.diagnostic(restart);
      }
      told = browser.restarts?.length ?? 0;
    };
    try {
      for (let run = 0;; ++run) {
        try {
          return await body();
        } catch (e) {
          if (!(e instanceof NoAnswer) || run === 1) {
            throw e;
          }
          await browser.restart(e.message);
          tell();
          t.diagnostic('the test runs again from its start');
        }
      }
    } finally {
      tell();
    }
  });
}

// The console's text as the page shows it after a whole run, the rate left open.
const finished_console = new RegExp(
    '^\nTRIVELOX by the Trivelox project\n\n\\[\\.{50}\\]\n\n' +
    'This computer FPU can render up to (0|[1-9][0-9]{0,8}) triangles per second\n$');

// Watches the page from now on: the phase line's changes, and Run's progress bar at each change
// of its console and at every animation frame.
const watch = `(() => {
  window.phases = [];
  new MutationObserver(() => {
    const phase = document.getElementById('phase').textContent;
    if (window.phases.at(-1) !== phase) {
      window.phases.push(phase);
    }
  }).observe(document.getElementById('phase'), { subtree: true, childList: true, characterData: true });
  const bar = () => {
    const found = /\\[(\\.*) *\\]/.exec(document.getElementById('benchmark-console').textContent);
    return found ? found[1].length : -1;
  };
  window.bar_changes = [];
  new MutationObserver(() => window.bar_changes.push(bar())).observe(
      document.getElementById('benchmark-console'), { subtree: true, childList: true, characterData: true });
  window.bar_samples = [];
  const sample = () => {
    window.bar_samples.push(bar());
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
  return true;
})()`;

const phase_is = (text) => `document.getElementById('phase').textContent === ${JSON.stringify(text)}`;
const report_lines = (kind) =>
  `[...document.querySelectorAll('#${kind}-report .line > .text')].map((e) => e.textContent)`;
const console_text = (kind) => `document.getElementById('${kind}-console').textContent`;
const text_of = (id) => `document.getElementById('${id}').textContent`;
// What each kind of result shows: its console, report and chart.
const shown = `Object.fromEntries(['benchmark', 'verify', 'cores'].map((kind) => [kind,
  ['console', 'report', 'chart'].map((part) => document.getElementById(kind + '-' + part)?.innerHTML ?? '')]))`;

// Every box and line fits the width: the page does not scroll sideways, and no element hides
// part of what it holds.
const overflowing = `(() => {
  const width = document.documentElement.clientWidth;
  const wide = [];
  if (document.documentElement.scrollWidth > width) {
    wide.push('the page: ' + document.documentElement.scrollWidth + ' px in ' + width);
  }
  for (const e of document.body.querySelectorAll('*')) {
    if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1 && !e.closest('svg')) {
      wide.push(e.tagName + '#' + e.id + '.' + e.className + ': ' + e.scrollWidth + ' in ' + e.clientWidth);
    }
  }
  // A chart's labels inside the chart.
  for (const text of document.querySelectorAll('svg text')) {
    const box = text.getBoundingClientRect();
    const chart = text.ownerSVGElement.getBoundingClientRect();
    if (box.left < chart.left - 1 || box.right > chart.right + 1 || box.top < chart.top - 1 ||
        box.bottom > chart.bottom + 1) {
      wide.push('chart label "' + text.textContent + '" outside its chart');
    }
  }
  return wide;
})()`;

// Boxes on screen with nothing in them: a console, report or chart shown empty.
const empty_boxes = `[...document.querySelectorAll('.console, .report, .chart, section')]
  .filter((e) => e.getClientRects().length > 0 && e.getBoundingClientRect().height > 0 &&
                 e.textContent.trim() === '' && !e.querySelector('svg'))
  .map((e) => e.id)`;

// Text too small to read as rendered, in CSS px: body text under 14 px (the console, a terminal
// of 52 columns fitted to the width, aside) and chart labels under 11 px.
const small_text = `(() => {
  const small = [];
  for (const e of document.body.querySelectorAll('*')) {
    const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    if (!own || e.getClientRects().length === 0 || e.closest('.console, svg, title')) {
      continue;
    }
    const size = parseFloat(getComputedStyle(e).fontSize);
    if (size < 14) {
      small.push(e.tagName + '#' + e.id + ' "' + e.textContent.slice(0, 30) + '": ' + size + ' px');
    }
  }
  for (const text of document.querySelectorAll('svg text')) {
    const svg = text.ownerSVGElement;
    const size = parseFloat(getComputedStyle(text).fontSize) * svg.getBoundingClientRect().width /
                 svg.viewBox.baseVal.width;
    if (size < 11) {
      small.push('chart label "' + text.textContent + '": ' + size.toFixed(1) + ' px');
    }
  }
  return small;
})()`;

async function click(page, id, phase) {
  await page.wait_for(`document.getElementById('${id}')?.disabled === false`, 60_000);
  // The click disables the buttons at once; they are enabled again when the run has ended, its
  // status line said.
  await page.value(`document.getElementById('${id}').click()`);
  await page.wait_for(`document.getElementById('${id}').disabled === false && ` +
                      `!document.getElementById('phase').textContent.endsWith('\u2026')`, 240_000);
  assert.equal(await page.value(text_of('phase')), phase);
}

// The page opened with `query`, ready, or at the end of the run `query` asks for.
async function open(address, query, size, phase = 'Ready.') {
  const page = await browser.open(`${address}${query}`, size);
  await page.wait_for(`${phase_is(phase)} || document.getElementById('phase').textContent.startsWith('Error')`,
                      240_000);
  assert.equal(await page.value(text_of('phase')), phase);
  return page;
}

// The page loaded again, ready.
async function reload(page) {
  await page.value(`(window.before_reload = true, setTimeout(() => location.reload(), 10), true)`);
  await page.wait_for(`!window.before_reload && ${phase_is('Ready.')}`, 60_000);
}

// A screenshot; with `at`, that element scrolled into view first (WebKit's shows the viewport).
async function screenshot(page, name, at) {
  if (at) {
    await page.value(`(document.querySelector(${JSON.stringify(at)}).scrollIntoView(), true)`);
  }
  if (screenshots) {
    await page.screenshot(join(screenshots, `trivelox-${engine}-${name}.png`));
  }
}

// What the copy buttons handed over: the copy box's text.
async function copied(page, selector) {
  await page.value(`(document.getElementById('copy-target').value = '', document.querySelector(${JSON.stringify(selector)}).click(), true)`);
  await page.wait_for(`document.getElementById('copy-target').value !== ''`, 10_000);
  return page.value(`document.getElementById('copy-target').value`);
}

// A finished run's console, and the figure line of its report agreeing with it.
async function check_run(page, kind) {
  const text = await page.value(console_text(kind));
  assert.match(text, finished_console);
  const figure = Number(finished_console.exec(text)[1]);
  const whole = Math.floor(400000000 / figure);
  assert.equal(Math.floor(400000000 / whole), figure, 'a rate of 400000000 / n for a whole n');
  if (kind === 'benchmark') {
    const figure_line = (await page.value(report_lines(kind))).find((l) => l.startsWith('figure:'));
    assert.match(figure_line, new RegExp(`^figure: {7}${figure} \\(${whole} whole ticks\\) or ` +
                                         `${Math.floor(400000000 / (whole + 1))} \\(${whole + 1}\\): up to one step off the pace$`));
  }
  assert.equal(await page.value(`document.querySelectorAll('#${kind}-chart svg rect.bar').length`), 50,
               'the chart of the run\'s 50 laps');
  await laps_drawn(page, kind);
}

// The chart in the element `id`, its geometry checked against its figures (chart_check.mjs): its
// timer step the one the test set (`step`), else the one its note gives, to the note's digits.
async function check_drawn(page, id, { step, ...options }) {
  const chart = await page.value(chart_in(`#${id}`));
  const noted = /steps by ([0-9.]+) ms/.exec(await page.value(`document.querySelector('#${id} .note')?.textContent ?? ''`));
  if (step !== undefined) {
    assert.equal(noted ? Number(noted[1]) : 0, step, `${id}: the step the note gives`);
  }
  const digits = noted?.[1].split('.')[1]?.length ?? 0;
  check_chart(chart, { step: step ?? (noted ? Number(noted[1]) : 0),
                       step_half: step === undefined && noted ? 0.5 * 10 ** -digits : 0, what: id, ...options });
  return chart;
}

// A run's chart of its 50 laps.
const laps_drawn = (page, kind, options = {}) =>
  check_drawn(page, `${kind}-chart`, { count: 50, x_ticks: [1, 25, 50], ...options });

// On the tests' clock the laps add up to the run's timed interval: `ms` as the report gives it,
// `half` its last digit's half, and 0.1 ms for where the laps begin and end (the writes of the
// first dot and of the result, just after the interval's first reading and its last).
async function laps_add_up(page, kind, ms, half) {
  const laps = (await laps_drawn(page, kind)).bars.map((b) => b.value);
  const sum = laps.reduce((a, b) => a + b, 0);
  assert.ok(Math.abs(sum - ms) <= half + 0.1, `${kind}: the laps add up to ${sum} ms, the run's interval is ${ms} ms`);
}

// Every core's chart: a bar for each number of workers, the first the report's pace on one, the
// last its pace on all of them (in millions, to the report's whole triangles per second).
async function cores_drawn(page, count) {
  const [one, all] = (await page.value(report_lines('cores'))).map((l) => Number(/ ([0-9]+) triangles per second/.exec(l)[1]));
  const values = Array.from({ length: count }, (_, i) => (i === 0 ? one / 1e6 : i === count - 1 ? all / 1e6 : undefined));
  await check_drawn(page, 'cores-chart', { count, values, within: 0.5e-6 });
}

const report_table = JSON.parse(readFileSync(new URL('../../tools/report_fields.json', import.meta.url), 'utf8'));
const fixture_file = new URL('fixtures/trivelox-verify-x86_64.json', import.meta.url).pathname;
const native = JSON.parse(readFileSync(fixture_file, 'utf8'));
const number = '[1-9][0-9]*';

// A JSON report of the page: the table's sections and keys in order, numbers as numbers, null
// where the browser measures nothing; the score as its lines give it.
function check_report(report, { threads, rounds }) {
  assert.deepEqual(Object.keys(report), [...report_table.json[''],
                                         ...Object.keys(report_table.json).filter((s) => s !== '')]);
  for (const section of ['build', 'machine', 'timing']) {
    assert.deepEqual(Object.keys(report[section]), report_table.json[section], section);
  }
  assert.equal(report.first_differing_value, null);
  assert.equal(report.frames, 2000);
  assert.deepEqual([report.machine.cpu_model, report.machine.kernel], ['unknown', 'unknown']);
  assert.equal(typeof report.machine.logical_cpus, 'number');
  assert.match(report.build.architecture, /^wasm32 \(WebAssembly\) in (Chromium|Firefox|WebKit) [0-9.]+ /);
  assert.match(report.build.compiler, /^Clang /);
  const t = report.timing;
  for (const key of ['ticks', 'step_percent', 'one_core_triangles_per_second', 'one_core_spread_percent',
                     'all_cpus_triangles_per_second', 'speed_up', 'figure', 'figure_whole_ticks',
                     'next_figure', 'next_figure_whole_ticks', 'all_cpus_threads', 'all_cpus_threads_asked']) {
    assert.equal(typeof t[key], 'number', key);
  }
  assert.deepEqual([t.one_core_on_cpu_percent, t.all_cpus_on_cpu_percent, t.all_cpus_threads_refused],
                   [null, null, null], 'not measured in a browser');
  assert.equal(t.all_cpus_pinned, false);
  assert.equal(t.all_cpus_threads, threads);
  assert.equal(t.one_core_rounds.length, rounds);
  assert.equal(t.one_core_triangles_per_second, [...t.one_core_rounds].sort((a, b) => a - b)[(rounds - 1) / 2]);
  if (threads === 1) {
    assert.deepEqual([t.all_cpus_rounds, t.all_cpus_spread_percent, t.speed_up], [null, null, 1]);
    assert.equal(t.all_cpus_triangles_per_second, t.one_core_triangles_per_second);
  } else {
    assert.equal(t.all_cpus_rounds.length, rounds);
    assert.equal(t.all_cpus_triangles_per_second, [...t.all_cpus_rounds].sort((a, b) => a - b)[(rounds - 1) / 2]);
    assert.equal(t.all_cpus_frames, threads * rounds * 2000);
  }
  assert.equal(t.busy, t.one_core_spread_percent > 3 || t.all_cpus_spread_percent > 3, 'busy past 3 %');
  assert.equal(typeof t.busy_reason, t.busy ? 'string' : 'object');
}

// The report's lines agreeing with its JSON: the score first, naming both figures, and a busy
// machine said next.
function check_lines(lines, report) {
  const t = report.timing;
  assert.equal(lines[0], `score: ${t.one_core_triangles_per_second.toFixed(0)} triangles per second on one core, ` +
                         `${t.all_cpus_triangles_per_second.toFixed(0)} on every CPU at once ` +
                         `(${t.all_cpus_threads} workers, ${t.speed_up.toFixed(2)} times one core)`);
  const busy = lines.filter((l) => l.startsWith('busy: '));
  assert.deepEqual(busy, t.busy ? [`busy: ${t.busy_reason}: the machine was busy, and the score may be low`] : []);
  if (t.busy) {
    assert.equal(lines[1], busy[0]);
  }
  assert.ok(lines.includes(`one core:     ${t.one_core_triangles_per_second.toFixed(0)} triangles per second, ` +
                           `the median of ${t.one_core_rounds.length} rounds, ${t.one_core_spread_percent.toFixed(1)} % apart`));
}

// The names of the threads of process `pid` and of every process it started, directly or not.
function thread_names(pid) {
  const read = (path) => {
    try {
      return readFileSync(path, 'utf8');
    } catch {
      return null;  // ended meanwhile
    }
  };
  const children = new Map();
  for (const p of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    const parent = /^\d+ \(.*\) \S+ (\d+)/s.exec(read(`/proc/${p}/stat`) ?? '')?.[1];
    children.set(parent, [...(children.get(parent) ?? []), p]);
  }
  const processes = [String(pid)];
  for (let i = 0; i < processes.length; ++i) {
    processes.push(...(children.get(processes[i]) ?? []));
  }
  return processes.flatMap((p) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      // ended meanwhile
    }
    return tasks.map((t) => read(`/proc/${p}/task/${t}/comm`)?.trim()).filter((name) => name);
  });
}

const verify_fast = 'rounds=3&seconds=0';
const clear_kept = `(localStorage.removeItem('trivelox-kept-results'), true)`;

// body(page, name) on the served page with the tests' clock and three rounds, at a desktop's
// size and then at a phone's, the kept results cleared before and after.
async function at_both_sizes(body) {
  for (const [size, name] of [[undefined, 'desktop'], [phone, 'phone']]) {
    const page = await open(served, `?clock=fake&${verify_fast}&workers=2`, size);
    await page.value(clear_kept);
    await body(page, name);
    assert.deepEqual(page.errors, []);
    await page.value(clear_kept);
    await page.close();
  }
}

if (launches > 0) {
  page_test(`${launches} launches of the page each reach their result`, async () => {
    const stuck = [];
    for (let i = 0; i < launches; ++i) {
      const page = await browser.open(`${pathToFileURL(page_file).href}?run=benchmark`);
      try {
        await page.wait_for(`${phase_is('Done.')} || document.getElementById('phase').textContent.startsWith('Error')`,
                            60_000);
      } catch {
        stuck.push(`${i}: ${await page.value(text_of('phase'))}`);
      }
      await page.close();
    }
    assert.deepEqual(stuck, [], `launches that did not finish, of ${launches}`);
  });
} else {
  for (const [where, address, isolated] of [['from disk', () => pathToFileURL(page_file).href, 'no'],
                                            ['from a loopback server', () => served, 'yes']]) {
    page_test(`${where}: Run shows the terminal's text and the bar filling, Verify the score and PASS, ` +
              'each result kept until the next of its kind', async () => {
      // Each console write held until a frame has been painted with it (?hold=paint).
      const page = await browser.open(`${address()}?hold=paint&${verify_fast}&workers=2`);
      assert.equal(await page.value(watch), true);
      const reported = await page.value('navigator.hardwareConcurrency');
      const threads = Math.min(2, reported);
      await click(page, 'run', 'Done.');
      await check_run(page, 'benchmark');
      // The console took the dots one at a time, and a frame was painted with each, in order.
      const every_length = Array.from({ length: 51 }, (_, n) => n);
      const changes = [...new Set(await page.value('window.bar_changes'))].filter((n) => n >= 0);
      assert.deepEqual(changes, every_length, 'bar lengths written');
      const drawn = (await page.value('window.bar_samples')).filter((n) => n >= 0);
      assert.deepEqual([...new Set(drawn)], every_length, 'bar lengths painted');
      assert.deepEqual(drawn, [...drawn].sort((a, b) => a - b), 'the bar only grows');
      assert.match((await page.value(report_lines('benchmark')))[0], /^timed interval: [0-9.]+ ms/);
      assert.match(await page.value(text_of('timer-step')), /^[0-9.]+ µs/);
      assert.equal(await page.value(`document.getElementById('isolated').dataset.isolated`), isolated);
      assert.match(await page.value(text_of('build')),
                   /^trivelox [0-9.]+ \(commit [0-9a-f]{12}(, modified)?\), wasm32-wasi/);
      assert.equal(await page.value(text_of('cpus')),
                   `${reported}, as the browser reports it (navigator.hardwareConcurrency)` +
                   (reported > 2 ? '; 2 used here (?workers=2)' : ''));
      const phases = await page.value('window.phases');
      assert.deepEqual(phases.slice(-2), ['Running the benchmark\u2026', 'Done.']);
      assert.match(phases.at(-3), /^Warming up/, 'the untimed warm-up first, and the page says so');
      if (where === 'from disk') {
        await screenshot(page, 'desktop-run');
      }
      const after_run = await page.value(shown);

      await click(page, 'verify', 'Verified.');
      const lines = await page.value(report_lines('verify'));
      const report = JSON.parse(await copied(page, '#verify-copy-json'));
      check_report(report, { threads, rounds: 3 });
      check_lines(lines, report);
      assert.equal(await copied(page, '#verify-copy-text'), lines.join('\n'));
      assert.ok(lines.includes('PASS: all 2000 frames match the known-good digests'));
      assert.ok(lines.includes(`whole run SHA-256: ${whole_run} (known good)`));
      assert.equal(report.verdict, 'PASS');
      assert.equal(report.whole_run_sha256, whole_run);
      assert.match(lines.at(-2), /^timed run: {4}[0-9]+\.[0-9] ticks in the median round; neighbouring figures are [0-9]+\.[0-9] % apart$/);
      assert.match(lines.at(-3), new RegExp(`^all CPUs: {5}${number} triangles per second on ${threads} workers at once, ` +
                                            (threads > 1 ? '[0-9]+\\.[0-9]{2} times one core, the median of 3 rounds, [0-9]+\\.[0-9] % apart$'
                                                         : 'one CPU: the one-core figure, by definition$')));
      await check_run(page, 'verify');
      assert.equal(await page.value(`document.querySelector('#verify-report .line.pass .text').textContent`),
                   'PASS: all 2000 frames match the known-good digests');
      assert.deepEqual((await page.value(shown)).benchmark, after_run.benchmark, 'Run\'s result stays');
      assert.deepEqual(page.errors, []);
      if (where === 'from disk') {
        await screenshot(page, 'desktop-verify');
        // Every core: no box stands empty while it runs or after; Run's and Verify's results stay.
        const after_verify = await page.value(shown);
        await page.value(`document.getElementById('cores').click()`);
        await page.wait_for(`document.getElementById('phase').textContent.startsWith('Timing the frame loop')`, 60_000);
        assert.deepEqual(await page.value(empty_boxes), [], 'while Every core runs');
        await page.wait_for(`${phase_is('Timed on every core.')} || document.getElementById('phase').textContent.startsWith('Error')`,
                            240_000);
        assert.deepEqual(await page.value(empty_boxes), [], 'after Every core');
        await cores_drawn(page, threads);
        const after_cores = await page.value(shown);
        assert.deepEqual([after_cores.benchmark, after_cores.verify], [after_run.benchmark, after_verify.verify]);
        // Run again: its own result is new, the others stay.
        await click(page, 'run', 'Done.');
        const again = await page.value(shown);
        assert.deepEqual([again.verify, again.cores], [after_verify.verify, after_cores.cores]);
        assert.notDeepEqual(again.benchmark, after_run.benchmark, 'Run\'s result is the new run\'s');
        await screenshot(page, 'desktop-all-results');
      }
      await page.close();
    });
  }

  if (engine === 'webkit') {
    // Under Xvfb, WebKit's compositing would run in software OpenGL, on threads that take the CPUs
    // the worker times the frame loop on: the measurements' WebKit (engines.mjs) runs no
    // compositor or GL thread beside the worker.
    test('as measurements launch it: no compositor or software-GL thread beside the worker', async () => {
      const plain = await launch(engine);
      try {
        const page = await plain.open(`${pathToFileURL(page_file).href}?run=benchmark`);
        await page.wait_for(phase_is('Done.'), 60_000);
        const names = thread_names(plain.pid);
        assert.ok(names.includes('WebCore: Worker'), `the page's worker among ${names.length} threads`);
        assert.deepEqual(names.filter((name) => /Compositor$|^llvmpipe|^SkiaGPU/.test(name)), []);
        await page.close();
      } finally {
        await plain.close();
      }
    });
  }

  page_test('at a phone\'s size nothing is cut off, scrolls sideways or reads too small; one wrong digest: FAIL, that frame',
       async () => {
    const page = await browser.open(`${served_wrong}?${verify_fast}&workers=2`, phone);
    await page.value(clear_kept);
    assert.equal(await page.value('window.innerWidth'), phone.width);
    await click(page, 'run', 'Done.');
    assert.deepEqual(await page.value(overflowing), [], 'after Run');
    await screenshot(page, 'phone-run');
    await click(page, 'verify', 'Verified.');
    const report = await page.value(report_lines('verify'));
    const verdict = report.findIndex((l) => l.startsWith('FAIL'));
    assert.equal(report[verdict], 'FAIL: 1 of 2000 frames differ from the known-good digests');
    assert.equal(report[verdict + 1], `first frame that differs: ${wrong_frame}`);
    assert.equal(report[verdict + 2], `whole run SHA-256: ${whole_run} (known good)`);
    assert.equal(await page.value(`document.querySelector('#verify-report .line.fail .text').textContent`), report[verdict]);
    assert.deepEqual(await page.value(overflowing), [], 'after Verify');
    await screenshot(page, 'phone-verify');
    await click(page, 'cores', 'Timed on every core.');
    await cores_drawn(page, Math.min(2, await page.value('navigator.hardwareConcurrency')));
    await page.value(`(document.getElementById('compare-text').value = ${JSON.stringify(JSON.stringify(native))},
                       document.getElementById('compare-button').click(), true)`);
    await page.wait_for(`document.querySelector('#compare-table table') !== null`, 10_000);
    assert.deepEqual(await page.value(overflowing), [], 'with every result and a comparison');
    assert.deepEqual(await page.value(small_text), [], 'text as rendered at 390 px');
    assert.deepEqual(await page.value(empty_boxes), []);
    await screenshot(page, 'phone-every-result', '#compare-table');
    await page.value(clear_kept);
    await page.close();
  });

  page_test('the score, steady and busy, made so by the tests\' clock: one worker, two, rounds that disagree, ' +
            'and a failed timed run', async () => {
    const fast = 'clock=fake&seconds=0&run=verify';
    // The fake clock gives every round the same time; ?uneven=10 makes every other round's run 10 % longer,
    // and ?exit=3 each timed run end with exit status 3.
    const spread = ((1 - 1 / 1.1) * 100).toFixed(1);
    for (const c of [
      { query: `${fast}&rounds=3&workers=2`, threads: 2, speed_up: '2.00', busy: null },
      { query: `${fast}&rounds=3&workers=1`, threads: 1, speed_up: '1.00', busy: null },
      { query: `${fast}&rounds=3&workers=2&uneven=10`, threads: 2, speed_up: '2.00',
        busy: `busy: the one-core rounds were ${spread} % apart, and the rounds on every CPU were ${spread} % apart ` +
              '(more than 3 %): the machine was busy, and the score may be low' },
      { query: `${fast}&workers=1&uneven=10&rounds=5`, threads: 1, speed_up: '1.00',
        busy: `busy: the one-core rounds were ${spread} % apart (more than 3 %): the machine was busy, and the score may be low` },
      { query: `${fast}&rounds=1&workers=1&exit=3`, threads: 1, speed_up: '1.00', busy: null, exit: 3 },
    ]) {
      const page = await open(pathToFileURL(page_file).href, `?${c.query}`, undefined, 'Verified.');
      const lines = await page.value(report_lines('verify'));
      const report = JSON.parse(await copied(page, '#verify-copy-json'));
      check_report(report, { threads: c.threads, rounds: Number(/rounds=([0-9]+)/.exec(c.query)[1]) });
      check_lines(lines, report);
      assert.equal(report.timing.speed_up.toFixed(2), c.speed_up, c.query);
      assert.equal(report.timing.busy, c.busy !== null, c.query);
      // The verdict's lines: PASS, or after a failed timed run FAIL and what failed, no line gainsaying another.
      const verdict = c.exit
          ? ['FAIL: 0 of 2000 frames differ from the known-good digests',
             `failed: the timed run, with exit status ${c.exit}; every frame and the whole run match the known-good digests`,
             `whole run SHA-256: ${whole_run} (known good)`, `exit status: trivelox-trace 0, trivelox ${c.exit}`]
          : ['PASS: all 2000 frames match the known-good digests', `whole run SHA-256: ${whole_run} (known good)`];
      assert.equal(lines[1], c.busy ?? verdict[0], c.query);
      assert.deepEqual(lines.slice(c.busy ? 2 : 1, (c.busy ? 2 : 1) + verdict.length), verdict, c.query);
      assert.equal(report.verdict, c.exit ? 'FAIL' : 'PASS', c.query);
      assert.equal(await page.value(`document.querySelector('#verify-report .line.${c.exit ? 'fail' : 'pass'} .text').textContent`),
                   verdict[0], c.query);
      // The chart's laps are the median round's (the odd rounds' are 10 % longer with ?uneven=10).
      const ticks = Number(/^timed run: +([0-9.]+) ticks in the median round/m.exec(lines.join('\n'))[1]);
      await laps_add_up(page, 'verify', ticks * 10, 0.5);
      if (c.exit) {
        await screenshot(page, 'desktop-failed-run');
        // Run after it: its console and report as always, the status line its exit status.
        await click(page, 'run', `Done: exit status ${c.exit}.`);
        await check_run(page, 'benchmark');
        const interval = Number(/^timed interval: ([0-9.]+) ms/.exec((await page.value(report_lines('benchmark')))[0])[1]);
        await laps_add_up(page, 'benchmark', interval, 0.05);
      }
      if (c.busy) {
        assert.equal(await page.value(`document.querySelector('#verify-report .line.busy .text').textContent`), c.busy);
        await screenshot(page, `desktop-busy-${c.threads}`);
      } else {
        assert.equal(report.timing.one_core_spread_percent.toFixed(1), '0.0', c.query);
      }
      await page.close();
    }
  });

  page_test('kept results: listed with the date, the machine and the score, kept across a reload, copied, removed',
       () => at_both_sizes(async (page, name) => {
      await reload(page);
      assert.equal(await page.value(`document.querySelectorAll('#kept-list li').length`), 0);
      await click(page, 'verify', 'Verified.');
      assert.equal(await page.value(text_of('verify-kept')), 'This result is kept in this browser, under Kept results.');
      const first_lines = await page.value(report_lines('verify'));
      await click(page, 'verify', 'Verified.');
      const lines = await page.value(report_lines('verify'));
      const report = JSON.parse(await copied(page, '#verify-copy-json'));
      await reload(page);
      const items = await page.value(`[...document.querySelectorAll('#kept-list li .summary')].map((e) => e.textContent)`);
      assert.equal(items.length, 2, 'both results, after a reload');
      // The local time each was kept at, to the minute.
      const dates = await page.value(`JSON.parse(localStorage.getItem('trivelox-kept-results')).map((e) => {
        const d = new Date(e.kept);
        const two = (n) => String(n).padStart(2, '0');
        return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' + two(d.getHours()) +
               ':' + two(d.getMinutes());
      })`);
      const t = report.timing;
      for (const [i, item] of items.entries()) {
        assert.match(item, new RegExp(`^${dates[i]}: PASS, ${Math.round(t.one_core_triangles_per_second)} ` +
                                      `triangles per second on one core, ${Math.round(t.all_cpus_triangles_per_second)} on every CPU; ` +
                                      `${report.machine.logical_cpus} logical CPUs, `));
        assert.ok(item.endsWith(report.machine.os), 'the machine as the browser names it');
      }
      // Newest first: the second Verify's text and JSON, then the first's text.
      assert.equal(await copied(page, '#kept-list li:nth-child(1) button:nth-of-type(1)'), lines.join('\n'));
      assert.deepEqual(JSON.parse(await copied(page, '#kept-list li:nth-child(1) button:nth-of-type(2)')), report);
      assert.equal(await copied(page, '#kept-list li:nth-child(2) button:nth-of-type(1)'), first_lines.join('\n'));
      assert.match(await page.value(text_of('copy-note')), /the result of .* as text/);
      assert.deepEqual(await page.value(overflowing), [], name);
      await screenshot(page, `${name}-kept`, '#kept');
      await page.value(`document.querySelector('#kept-list li:nth-child(1) button:nth-of-type(4)').click()`);
      assert.equal(await page.value(`document.querySelectorAll('#kept-list li').length`), 1);
      await reload(page);
      assert.equal(await copied(page, '#kept-list li:nth-child(1) button:nth-of-type(1)'), first_lines.join('\n'),
                   'the one removed is gone for good');
      await page.value(`document.getElementById('kept-remove-all').click()`);
      await reload(page);
      assert.equal(await page.value(`document.querySelectorAll('#kept-list li').length`), 0);
  }));

  page_test('a report of trivelox-verify --json, pasted or as a file, beside the page\'s own with ratios; a non-report refused',
       () => at_both_sizes(async (page, name) => {
      const paste = (text) => page.value(`(document.getElementById('compare-text').value = ${JSON.stringify(text)},
                                            document.getElementById('compare-button').click(), true)`);
      await paste(JSON.stringify(native));
      assert.equal(await page.value(text_of('compare-message')),
                   'Verify first: a report is shown beside this page\u2019s own result.');
      await click(page, 'verify', 'Verified.');
      const own = JSON.parse(await copied(page, '#verify-copy-json'));
      await paste(JSON.stringify(native, null, 2));
      // The saved report as a file, chosen as a person chooses it.
      await page.choose_file('#compare-file', fixture_file);
      await page.wait_for(`document.querySelectorAll('#compare-table tr:first-child th').length === 4`, 10_000);
      const table = await page.value(`[...document.querySelectorAll('#compare-table tr')].map((r) =>
                                        [...r.cells].map((c) => c.textContent))`);
      const row = (heading) => table.find(([h]) => h === heading).slice(1);
      assert.match(row('report')[0], /^this page, /);
      assert.deepEqual(row('report').slice(1), ['pasted', 'trivelox-verify-x86_64.json']);
      assert.deepEqual(row('processor'), ['unknown', native.machine.cpu_model, native.machine.cpu_model]);
      assert.deepEqual(row('OS'), [own.machine.os, native.machine.os, native.machine.os]);
      assert.deepEqual(row('verdict'), ['PASS', 'PASS', 'PASS']);
      const ratio = (key) => (native.timing[key] / own.timing[key]).toFixed(2);
      assert.deepEqual(row('one core'), [
        `${Math.round(own.timing.one_core_triangles_per_second)} triangles per second, 1.00 \u00d7 the first`,
        ...Array(2).fill(`${Math.round(native.timing.one_core_triangles_per_second)} triangles per second, ` +
                         `${ratio('one_core_triangles_per_second')} \u00d7 the first`)]);
      assert.equal(row('every CPU')[1], `${Math.round(native.timing.all_cpus_triangles_per_second)} triangles per second, ` +
                                        `${ratio('all_cpus_triangles_per_second')} \u00d7 the first, 15 at once`);
      assert.deepEqual(row('busy'), ['no', 'not said (an older report)', 'not said (an older report)']);
      assert.match(row('build')[1], /^1\.0\.0 \(commit [0-9a-f]{12}\), GCC /);
      assert.deepEqual(await page.value(overflowing), [], name);
      await screenshot(page, `${name}-compare`, '#compare-table');
      // Refused, one line each, and the table left as it was.
      for (const [text, reason] of [['not a report', /^Not compared: not JSON \(.*\)\.$/],
                                    ['{"verdict": "PASS"}', /^Not compared: not a Trivelox report: it has no number of "frames"\.$/],
                                    [JSON.stringify({ ...native, verdict: '<img src=x onerror="document.title=1">' }),
                                     /^Not compared: not a Trivelox report: it has no "verdict" of PASS or FAIL\.$/]]) {
        await paste(text);
        assert.match(await page.value(text_of('compare-message')), reason);
        assert.equal(await page.value(`document.querySelectorAll('#compare-table tr:first-child th').length`), 4);
      }
      // Outside text stays text: an OS that reads as markup is shown as written.
      await paste(JSON.stringify({ ...native, machine: { ...native.machine, os: '<img src=x onerror="document.title=1">' } }));
      assert.equal(await page.value(`document.querySelectorAll('#compare-table img').length`), 0);
      assert.equal((await page.value(`[...document.querySelectorAll('#compare-table tr')][3].cells[4].textContent`)),
                   '<img src=x onerror="document.title=1">');
  }));

  page_test('stored text that cannot be read is counted and left out; a full storage keeps the run, not the result',
       async () => {
    const page = await open(served, '?clock=fake&rounds=3&seconds=0&workers=2');
    const entry = { kept: '2026-11-01T10:00:00.000Z', text: ['score: 1'],
                    report: { ...native, machine: { ...native.machine, os: '<img src=x onerror="document.title=1">' } } };
    for (const [stored, listed, note] of [
      ['{"not": "a list"', 0, '1 kept result could not be read, and is not listed. None yet: each Verify is kept here.'],
      [JSON.stringify([entry, { ...entry, report: 'PASS' }, 7]), 1, '2 kept results could not be read, and are not listed.'],
    ]) {
      await page.value(`(localStorage.setItem('trivelox-kept-results', ${JSON.stringify(stored)}), true)`);
      await reload(page);
      assert.equal(await page.value(`document.querySelectorAll('#kept-list li').length`), listed);
      assert.equal(await page.value(text_of('kept-note')), note);
    }
    assert.equal(await page.value(`document.querySelectorAll('#kept-list img').length`), 0);
    assert.ok((await page.value(text_of('kept-list'))).includes('<img src=x onerror="document.title=1">'));
    // Full: filled to the browser's limit, in pieces from 1 MB down to one character.
    await page.value(clear_kept);
    const filled = await page.value(`(() => {
      let n = 0;
      for (let size = 1 << 20; size >= 1; size >>= 1) {
        try {
          for (;; ++n) {
            localStorage.setItem('filler-' + n, 'x'.repeat(size));
          }
        } catch (e) {
          if (e.name !== 'QuotaExceededError') {
            return e.name;
          }
        }
      }
      return 'full';
    })()`);
    assert.equal(filled, 'full');
    await click(page, 'verify', 'Verified.');
    assert.equal(await page.value(text_of('verify-kept')),
                 'This result was not kept: the browser\u2019s storage for this page is full.');
    assert.match((await page.value(report_lines('verify')))[0], /^score: /);
    await page.value(`(localStorage.clear(), true)`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  page_test('a timer that steps by 1 ms: the laps in whole steps, the steps marked, and a note that says so',
       async () => {
    for (const [size, name] of [[undefined, 'desktop'], [phone, 'phone']]) {
      // From the server (a phone's size is a frame of a served page in WebKit), its timer rounded to 1 ms.
      const page = await open(served, '?clock_step=1&run=benchmark', size, 'Done.');
      const bars = await page.value(`[...document.querySelectorAll('#benchmark-chart rect.bar')].map((r) => Number(r.dataset.value))`);
      assert.equal(bars.length, 50);
      assert.deepEqual(bars.filter((ms) => !Number.isInteger(ms)), [], 'whole milliseconds');
      assert.equal(await page.value(`document.querySelectorAll('#benchmark-chart rect.band').length`), 50);
      assert.ok(await page.value(`document.querySelectorAll('#benchmark-chart line.step').length`) >= 1);
      assert.match(await page.value(`document.querySelector('#benchmark-chart .note').textContent`),
                   /^This browser’s timer steps by 1\.0 ms here, .* Bars that differ by a step show the timer, not an unsteady machine\.$/);
      assert.deepEqual(await page.value(small_text), [], name);
      await laps_drawn(page, 'benchmark', { step: 1 });
      await screenshot(page, `${name}-coarse-timer`, '#benchmark-chart');
      await page.close();
    }
    // Laps of many steps (4 ms each on a clock of 0.25 ms steps, as a busy run's are of 1 ms):
    // still dashed lines at the steps the bars reach.
    const many = await open(pathToFileURL(page_file).href, '?clock=fake&clock_step=0.25&run=benchmark',
                            undefined, 'Done.');
    assert.deepEqual(await many.value(`[...new Set([...document.querySelectorAll('#benchmark-chart rect.bar')].map((r) => Number(r.dataset.value)))]`),
                     [4]);
    assert.ok(await many.value(`document.querySelectorAll('#benchmark-chart line.step').length`) >= 1);
    assert.match(await many.value(`document.querySelector('#benchmark-chart .note').textContent`),
                 /^This browser’s timer steps by 0\.25 ms here, /);
    await laps_drawn(many, 'benchmark', { step: 0.25 });
    await many.close();
    // A fine timer draws the laps as they are.
    const page = await open(pathToFileURL(page_file).href, '?clock=fake&run=benchmark', undefined, 'Done.');
    assert.equal(await page.value(`document.querySelectorAll('#benchmark-chart rect.band, #benchmark-chart .note').length`), 0);
    const interval = Number(/^timed interval: ([0-9.]+) ms/.exec((await page.value(report_lines('benchmark')))[0])[1]);
    await laps_add_up(page, 'benchmark', interval, 0.05);
    await page.close();
  });

  page_test('every core: the pace on one worker and on all, and the chart of 1 to N', async () => {
    const page = await open(pathToFileURL(page_file).href, '?run=cores&workers=2', undefined, 'Timed on every core.');
    const report = await page.value(report_lines('cores'));
    assert.match(report[0], /^pace: {9}[1-9][0-9]* triangles per second on one core, in the frame loop alone$/);
    assert.match(report[1], /^all CPUs: {5}[1-9][0-9]* triangles per second on 2 workers at once, [0-9]+\.[0-9]{2} times one core$/);
    assert.equal(await page.value(`document.querySelectorAll('#cores-chart svg rect.bar').length`), 2);
    await cores_drawn(page, 2);
    assert.deepEqual(await page.value(empty_boxes), []);
    await page.close();
  });
}
