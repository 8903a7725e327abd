// The page trivelox.html in a real browser: headless Chromium (the chromium on PATH, or
// TRIVELOX_CHROMIUM) driven by playwright-core, opened from disk and from a loopback server.
//
//   TRIVELOX_PAGE=<built page> TRIVELOX_WRONG_PAGE=<page with frame N's digest wrong>
//   TRIVELOX_WRONG_FRAME=N TRIVELOX_SCREENSHOT=<png to keep> node --test page.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const page_file = process.env.TRIVELOX_PAGE;
const wrong_file = process.env.TRIVELOX_WRONG_PAGE;
const wrong_frame = Number(process.env.TRIVELOX_WRONG_FRAME);
const screenshot = process.env.TRIVELOX_SCREENSHOT;
const whole_run = process.env.TRIVELOX_WHOLE_RUN_DIGEST;

function chromium_path() {
  if (process.env.TRIVELOX_CHROMIUM) {
    return process.env.TRIVELOX_CHROMIUM;
  }
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'],
                      { encoding: 'utf8' }).trim();
}

let browser;
let server;
let served;  // the page's address on the loopback server

before(async () => {
  browser = await chromium.launch({
    executablePath: chromium_path(),
    headless: true,
    // This machine's network is closed: no background connections, no first-run work.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const body = readFileSync(page_file);
  server = createServer((request, response) => {
    if (new URL(request.url, 'http://x').pathname === '/trivelox.html') {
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
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The console's text as the page shows it after a whole run, the rate left open.
const finished_console = new RegExp(
    '^\nTRIVELOX by the Trivelox project\n\n\\[\\.{50}\\]\n\n' +
    'This computer FPU can render up to (0|[1-9][0-9]{0,8}) triangles per second\n$');

// Opens `address`; samples the console's progress bar at every animation frame from the start.
async function open(address) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(() => {
    window.phases = [];
    new MutationObserver(() => {
      const phase = document.getElementById('phase');
      if (phase && window.phases.at(-1) !== phase.textContent) {
        window.phases.push(phase.textContent);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
    window.bar_samples = [];
    const sample = () => {
      const text = document.getElementById('console')?.textContent ?? '';
      const bar = /\[(\.*) *\]/.exec(text);
      window.bar_samples.push(bar ? bar[1].length : -1);
      requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  });
  await page.goto(address);
  return { page, errors };
}

async function finished(page, what) {
  await page.waitForFunction((text) => document.getElementById('phase').textContent === text,
                             what, { timeout: 120_000 });
}

const warm_up = 'Warming up: one untimed pass of the frame loop in a throw-away instance, so ' +
                'that the figure measures the arithmetic and not the engine\u2019s first tier\u2026';

for (const [where, address, isolated] of [['from disk', () => pathToFileURL(page_file).href, 'no'],
                                          ['from a loopback server', () => served, 'yes']]) {
  test(`?run=benchmark ${where}: the terminal's text, the bar seen filling during the run`,
       async () => {
    const { page, errors } = await open(`${address()}?run=benchmark`);
    await finished(page, 'Done.');
    const text = await page.textContent('#console');
    assert.match(text, finished_console);
    const rate = Number(finished_console.exec(text)[1]);
    assert.equal(Math.floor(400000000 / Math.floor(400000000 / rate)), rate,
                 'a rate of 400000000 / n for a whole n');
    // Frames painted while the dots came: some with part of the bar, in order.
    const samples = await page.evaluate(() => window.bar_samples);
    const partial = samples.filter((n) => n > 0 && n < 50);
    assert.ok(new Set(partial).size >= 3, `bar lengths painted: ${samples.join(' ')}`);
    const drawn = samples.filter((n) => n >= 0);
    assert.deepEqual(drawn, [...drawn].sort((a, b) => a - b), 'the bar only grows');
    assert.match(await page.textContent('#report'), /^timed interval: [0-9.]+ ms/);
    assert.match(await page.textContent('#user-agent'), /Chrome\//);
    assert.match(await page.textContent('#timer-step'), /^[0-9.]+ µs/);
    assert.equal(await page.textContent('#isolated'), isolated);
    const phases = await page.evaluate(() => window.phases);
    assert.deepEqual(phases.slice(-3), [warm_up, 'Running the benchmark\u2026', 'Done.'],
                     'the untimed warm-up first, and the page says so');
    assert.deepEqual(errors, []);
    if (where === 'from disk' && screenshot) {
      await page.screenshot({ path: screenshot, fullPage: true });
    }
    await page.close();
  });

  test(`?run=verify ${where}: PASS, the whole run's known digest, fineness and pace`, async () => {
    const { page, errors } = await open(`${address()}?run=verify`);
    await finished(page, 'Verified.');
    const report = (await page.textContent('#report')).split('\n');
    assert.equal(report[0], 'PASS: all 2000 frames match the known-good digests');
    assert.equal(report[1], `whole run SHA-256: ${whole_run} (known good)`);
    assert.match(report[2], /^timed run: {4}[0-9]+\.[0-9] ticks here; neighbouring figures are [0-9]+\.[0-9] % apart$/);
    assert.match(report[3], /^pace: {9}[0-9]+ triangles per second on one core, in the frame loop alone$/);
    assert.match(report[4], /^figure: {7}[0-9]+ \([0-9]+ whole ticks\) or [0-9]+ \([0-9]+\): up to one step off the pace$/);
    assert.equal(await page.getAttribute('#report span', 'class'), 'pass');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a page carrying one wrong digest says FAIL and names that frame', async () => {
  const { page } = await open(`${pathToFileURL(wrong_file).href}`);
  await page.waitForFunction(() => !document.getElementById('verify').disabled);
  await page.click('#verify');
  await finished(page, 'Verified.');
  const report = (await page.textContent('#report')).split('\n');
  assert.equal(report[0], 'FAIL: 1 of 2000 frames differ from the known-good digests');
  assert.equal(report[1], `first frame that differs: ${wrong_frame}`);
  assert.equal(report[2], `whole run SHA-256: ${whole_run} (known good)`);
  assert.equal(await page.getAttribute('#report span', 'class'), 'fail');
  await page.close();
});
