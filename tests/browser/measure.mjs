#!/usr/bin/env node
// Times the benchmark's frame loop side by side, in one run: the native build (trivelox-verify's
// timed run of the frame loop alone), the WebAssembly module under Node (the page's own worker
// code, in a Node worker thread) and in headless Chromium (the page). Each figure is the median of
// several runs, each after the page's untimed warm-up.
//
//   node tests/browser/measure.mjs NATIVE_BUILD WASM_BUILD [RUNS]
//   e.g. node tests/browser/measure.mjs build/default build/wasm32-wasi 7
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';
import { chromium } from 'playwright-core';

const [native_build, wasm_build, runs_text = '7'] = process.argv.slice(2);
const runs = Number(runs_text);
const page_file = resolve(wasm_build, 'trivelox.html');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function native_seconds() {
  const report = execFileSync(join(native_build, 'trivelox-verify'), { encoding: 'utf8' });
  return Number(/^timed run: +([0-9.]+) ticks/m.exec(report)[1]) / 100;
}

// The page's worker code, taken from the built page, in a Node worker thread.
function node_worker() {
  const page = readFileSync(page_file, 'utf8');
  const code = /<script type="text\/plain" id="worker-code">([\s\S]*?)<\/script>/.exec(page)[1];
  const modules = {
    benchmark: /id="module-benchmark">([^<]*)</.exec(page)[1].trim(),
    trace: /id="module-trace">([^<]*)</.exec(page)[1].trim(),
  };
  const worker = new Worker(
      `const { parentPort } = require('node:worker_threads');
       globalThis.self = globalThis;
       globalThis.postMessage = (message) => parentPort.postMessage(message);
       ${code}
       parentPort.on('message', (data) => onmessage({ data }));`,
      { eval: true });
  const next = (kind) => new Promise((done) => {
    const listen = (message) => {
      if (message.kind === kind || message.kind === 'error') {
        worker.off('message', listen);
        done(message);
      }
    };
    worker.on('message', listen);
  });
  return {
    load: () => (worker.postMessage({ ask: 'load', modules }), next('loaded')),
    seconds: async () => {
      worker.postMessage({ ask: 'benchmark' });
      const done = await next('done');
      if (done.status !== 0) {
        throw new Error(JSON.stringify(done));
      }
      return done.seconds;
    },
    close: () => worker.terminate(),
  };
}

async function chromium_seconds(browser) {
  const page = await browser.newPage();
  await page.goto(`${pathToFileURL(page_file).href}?run=benchmark`);
  await page.waitForFunction(() => document.getElementById('phase').textContent === 'Done.',
                             undefined, { timeout: 120_000 });
  const report = await page.textContent('#report');
  await page.close();
  return Number(/^timed interval: ([0-9.]+) ms/.exec(report)[1]) / 1000;
}

const chromium_path = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath: chromium_path,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const node = node_worker();
await node.load();
const times = { native: [], node: [], chromium: [] };
for (let i = 0; i < runs; ++i) {  // interleaved, so that the machine's load falls on all three
  times.native.push(native_seconds());
  times.node.push(await node.seconds());
  times.chromium.push(await chromium_seconds(browser));
}
await node.close();
await browser.close();
const native = median(times.native);
for (const [name, values] of Object.entries(times)) {
  const m = median(values);
  console.log(`${name.padEnd(9)} median ${(m * 1000).toFixed(1)} ms per 2000 frames ` +
              `(${(m / 4e6 * 1e9).toFixed(1)} ns per triangle pass), ${(m / native).toFixed(2)} x native; ` +
              `runs: ${values.map((v) => (v * 1000).toFixed(0)).join(' ')}`);
}
