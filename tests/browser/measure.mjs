#!/usr/bin/env node
// Times the benchmark's frame loop side by side, in one run: the native build (trivelox-verify's
// timed run of the frame loop alone), the WebAssembly module under Node (cmake/wasi-run.mjs, as
// the project runs it: the figure the program prints) and in each browser engine (the page: engines.mjs), interleaved; each
// figure is the median of RUNS runs, each browser run after the page's untimed warm-up. Then one
// Verify per engine, with the largest resident size that any one process of the browser reached
// while it ran (sampled from /proc every 50 ms).
//
//   node tests/browser/measure.mjs NATIVE_BUILD WASM_BUILD [RUNS [ENGINE...]]
//   e.g. xvfb-run -a node tests/browser/measure.mjs build/default build/wasm32-wasi 7
//
// Put it alone on a core with taskset; the browsers' own processes then share it.
import { execFileSync, spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { engines, launch } from './engines.mjs';

const [native_build, wasm_build, runs_text = '7', ...asked] = process.argv.slice(2);
const runs = Number(runs_text);
const chosen = asked.length ? asked : engines;
const page_url = pathToFileURL(resolve(wasm_build, 'trivelox.html')).href;
const runner = resolve(dirname(fileURLToPath(import.meta.url)), '../../cmake/wasi-run.mjs');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function native_seconds() {
  const report = execFileSync(join(native_build, 'trivelox-verify'), { encoding: 'utf8' });
  return Number(/^timed run: +([0-9.]+) ticks/m.exec(report)[1]) / 100;
}

// The runner's run of the benchmark, as the program itself times it: whole ticks of 100 Hz, from
// the figure it prints (one tick is 10 ms: the coarsest of these figures).
function node_seconds() {
  const module = resolve(wasm_build, 'trivelox.wasm');
  const out = spawnSync(process.execPath, [runner, module], { encoding: 'utf8' }).stderr;
  return 400000000 / Number(/render up to (\d+) triangles/.exec(out)[1]) / 100;
}

async function page_seconds(browser) {
  const page = await browser.open(`${page_url}?run=benchmark`);
  await page.wait_for(`document.getElementById('phase').textContent === 'Done.'`, 120_000);
  const report = await page.value(`document.getElementById('report').textContent`);
  await page.close();
  return Number(/^timed interval: ([0-9.]+) ms/.exec(report)[1]) / 1000;
}

// The processes under `pid`, itself included.
function tree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (/^\d+$/.test(entry)) {
      try {
        const parent = Number(/^\d+ \(.*\) \S+ (\d+)/s.exec(readFileSync(`/proc/${entry}/stat`, 'utf8'))[1]);
        children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
      } catch {
        // gone already
      }
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; ++i) {
    all.push(...(children.get(all[i]) ?? []));
  }
  return all;
}

function largest_resident(pid) {
  let largest = 0;
  for (const p of tree(pid)) {
    try {
      const m = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/status`, 'utf8'));
      largest = Math.max(largest, m ? Number(m[1]) * 1024 : 0);
    } catch {
      // gone already
    }
  }
  return largest;
}

async function verify_peak(browser) {
  const page = await browser.open(page_url);
  await page.wait_for(`document.getElementById('verify')?.disabled === false`, 60_000);
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, largest_resident(browser.pid))), 50);
  await page.value(`document.getElementById('verify').click()`);
  await page.wait_for(`document.getElementById('phase').textContent === 'Verified.'`, 240_000);
  clearInterval(sampler);
  const verdict = await page.value(`document.querySelector('#report .line .text').textContent`);
  await page.close();
  return { peak, verdict };
}

const browsers = [];
for (const name of chosen) {
  browsers.push(await launch(name));
}
const times = { native: [], node: [], ...Object.fromEntries(chosen.map((n) => [n, []])) };
for (let i = 0; i < runs; ++i) {  // interleaved, so that the machine's load falls on all of them
  times.native.push(native_seconds());
  times.node.push(node_seconds());
  for (const browser of browsers) {
    times[browser.name].push(await page_seconds(browser));
  }
}
const native = median(times.native);
for (const [name, values] of Object.entries(times)) {
  const m = median(values);
  console.log(`${name.padEnd(9)} median ${(m * 1000).toFixed(1)} ms per 2000 frames ` +
              `(${(m / 4e6 * 1e9).toFixed(1)} ns per triangle pass), ${(m / native).toFixed(2)} x native; ` +
              `runs: ${values.map((v) => (v * 1000).toFixed(0)).join(' ')}`);
}
for (const browser of browsers) {
  const { peak, verdict } = await verify_peak(browser);
  console.log(`${browser.name.padEnd(9)} Verify: ${verdict}; largest process ${(peak / 2 ** 20).toFixed(0)} MiB`);
  await browser.close();
}
