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
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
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
  browser = await launch(engine);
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

// Watches the page from now on: the phase line's changes, and the console's progress bar at each
// change of the console and at every animation frame.
const watch = `(() => {
  window.phases = [];
  new MutationObserver(() => {
    const phase = document.getElementById('phase').textContent;
    if (window.phases.at(-1) !== phase) {
      window.phases.push(phase);
    }
  }).observe(document.getElementById('phase'), { subtree: true, childList: true, characterData: true });
  const bar = () => {
    const found = /\\[(\\.*) *\\]/.exec(document.getElementById('console').textContent);
    return found ? found[1].length : -1;
  };
  window.bar_changes = [];
  new MutationObserver(() => window.bar_changes.push(bar())).observe(
      document.getElementById('console'), { subtree: true, childList: true, characterData: true });
  window.bar_samples = [];
  const sample = () => {
    window.bar_samples.push(bar());
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
  return true;
})()`;

const phase_is = (text) => `document.getElementById('phase').textContent === ${JSON.stringify(text)}`;
const report_lines = `[...document.querySelectorAll('#report .line > .text')].map((e) => e.textContent)`;
const console_text = `document.getElementById('console').textContent`;

// Every box and line fits the width: the page does not scroll sideways, and no element hides
// part of what it holds.
const overflowing = `(() => {
  const width = document.documentElement.clientWidth;
  const wide = [];
  if (document.documentElement.scrollWidth > width) {
    wide.push('the page: ' + document.documentElement.scrollWidth + ' px in ' + width);
  }
  for (const e of document.body.querySelectorAll('*')) {
    if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1 && e.tagName !== 'svg') {
      wide.push(e.tagName + '#' + e.id + '.' + e.className + ': ' + e.scrollWidth + ' in ' + e.clientWidth);
    }
  }
  return wide;
})()`;

async function click(page, id, phase) {
  await page.wait_for(`document.getElementById('${id}')?.disabled === false`, 60_000);
  await page.value(`document.getElementById('${id}').click()`);
  await page.wait_for(`${phase_is(phase)} || document.getElementById('phase').textContent.startsWith('Error')`,
                      240_000);
  assert.equal(await page.value(`document.getElementById('phase').textContent`), phase);
}

async function screenshot(page, name) {
  if (screenshots) {
    await page.screenshot(join(screenshots, `trivelox-${engine}-${name}.png`));
  }
}

// A finished run's console, and the figure line of the report under it agreeing with it.
async function check_run(page) {
  const text = await page.value(console_text);
  assert.match(text, finished_console);
  const figure = Number(finished_console.exec(text)[1]);
  const whole = Math.floor(400000000 / figure);
  assert.equal(Math.floor(400000000 / whole), figure, 'a rate of 400000000 / n for a whole n');
  const figure_line = (await page.value(report_lines)).find((l) => l.startsWith('figure:'));
  assert.match(figure_line, new RegExp(`^figure: {7}${figure} \\(${whole} whole ticks\\) or ` +
                                       `${Math.floor(400000000 / (whole + 1))} \\(${whole + 1}\\): up to one step off the pace$`));
  assert.equal(await page.value(`document.querySelectorAll('#chart svg path').length`), 1,
               'the chart of the run\'s laps');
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
        stuck.push(`${i}: ${await page.value(`document.getElementById('phase').textContent`)}`);
      }
      await page.close();
    }
    assert.deepEqual(stuck, [], `launches that did not finish, of ${launches}`);
  });
} else {
  for (const [where, address, isolated] of [['from disk', () => pathToFileURL(page_file).href, 'no'],
                                            ['from a loopback server', () => served, 'yes']]) {
    page_test(`${where}: Run shows the terminal's text and the bar filling, then Verify says PASS`,
         async () => {
      // Each console write held until a frame has been painted with it (?hold=paint).
      const page = await browser.open(`${address()}?hold=paint`);
      assert.equal(await page.value(watch), true);
      await click(page, 'run', 'Done.');
      await check_run(page);
      // The console took the dots one at a time, and a frame was painted with each, in order.
      const every_length = Array.from({ length: 51 }, (_, n) => n);
      const changes = [...new Set(await page.value('window.bar_changes'))].filter((n) => n >= 0);
      assert.deepEqual(changes, every_length, 'bar lengths written');
      const drawn = (await page.value('window.bar_samples')).filter((n) => n >= 0);
      assert.deepEqual([...new Set(drawn)], every_length, 'bar lengths painted');
      assert.deepEqual(drawn, [...drawn].sort((a, b) => a - b), 'the bar only grows');
      assert.match((await page.value(report_lines))[0], /^timed interval: [0-9.]+ ms/);
      assert.match(await page.value(`document.getElementById('timer-step').textContent`), /^[0-9.]+ µs/);
      assert.equal(await page.value(`document.getElementById('isolated').dataset.isolated`), isolated);
      assert.match(await page.value(`document.getElementById('build').textContent`),
                   /^trivelox [0-9.]+ \(commit [0-9a-f]{12}(, modified)?\), wasm32-wasi/);
      const phases = await page.value('window.phases');
      assert.deepEqual(phases.slice(-2), ['Running the benchmark\u2026', 'Done.']);
      assert.match(phases.at(-3), /^Warming up/, 'the untimed warm-up first, and the page says so');
      if (where === 'from disk') {
        await screenshot(page, 'desktop-run');
      }

      await click(page, 'verify', 'Verified.');
      const report = await page.value(report_lines);
      assert.equal(report[0], 'PASS: all 2000 frames match the known-good digests');
      assert.equal(report[1], `whole run SHA-256: ${whole_run} (known good)`);
      assert.match(report[2], /^timed run: {4}[0-9]+\.[0-9] ticks here; neighbouring figures are [0-9]+\.[0-9] % apart$/);
      assert.match(report[3], /^pace: {9}[0-9]+ triangles per second on one core, in the frame loop alone$/);
      await check_run(page);
      assert.equal(await page.value(`document.querySelector('#report .line').classList.contains('pass')`), true);
      assert.deepEqual(page.errors, []);
      if (where === 'from disk') {
        await screenshot(page, 'desktop-verify');
      }
      await page.close();
    });
  }

  page_test('at a phone\'s size nothing is cut off or scrolls sideways; one wrong digest: FAIL, that frame',
       async () => {
    const page = await browser.open(served_wrong, phone);
    assert.equal(await page.value('window.innerWidth'), phone.width);
    await click(page, 'run', 'Done.');
    assert.deepEqual(await page.value(overflowing), [], 'after Run');
    await screenshot(page, 'phone-run');
    await click(page, 'verify', 'Verified.');
    const report = await page.value(report_lines);
    assert.equal(report[0], 'FAIL: 1 of 2000 frames differ from the known-good digests');
    assert.equal(report[1], `first frame that differs: ${wrong_frame}`);
    assert.equal(report[2], `whole run SHA-256: ${whole_run} (known good)`);
    assert.equal(await page.value(`document.querySelector('#report .line').classList.contains('fail')`), true);
    assert.deepEqual(await page.value(overflowing), [], 'after Verify');
    await screenshot(page, 'phone-verify');
    await page.close();
  });

  page_test('every core: the pace on one worker and on all, and the chart of 1 to N', async () => {
    const page = await browser.open(`${pathToFileURL(page_file).href}?run=cores&workers=2`);
    await page.wait_for(`${phase_is('Timed on every core.')} || document.getElementById('phase').textContent.startsWith('Error')`,
                        240_000);
    const report = await page.value(report_lines);
    assert.match(report[0], /^pace: {9}[1-9][0-9]* triangles per second on one core, in the frame loop alone$/);
    assert.match(report[1], /^all CPUs: {5}[1-9][0-9]* triangles per second on 2 threads at once, [0-9]+\.[0-9]{2} times one core$/);
    assert.equal(await page.value(`document.querySelectorAll('#chart svg rect').length`), 2);
    await page.close();
  });
}
