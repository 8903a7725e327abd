#!/usr/bin/env node
// Times the benchmark's loop of 2000 frames in each place it runs, in the same interleaved rounds,
// and gives each place's time against the native build's:
//
//   native    trivelox-verify's one-core rounds of the native build (the loop alone, warm, on the
//             steady clock): the median of its rounds;
//   node      cmake/wasi-run.mjs running trivelox.wasm, as the project runs it: from the moment the
//             first progress dot (after frame 0) reaches this process to the moment the result
//             line does, through a pipe; that is frames 1 to 1999, scaled to 2000 frames;
//   chromium, firefox, webkit
//             the page's benchmark run (?run=benchmark) after its untimed warm-up: the timed
//             interval it reports, the program's own, from the clock edge before frame 0 to the
//             reading after frame 1999.
//
// Each is one loop of 2000 frames, each frame the same work; the programs' 50 progress writes fall
// inside the page's and Node's intervals (a few microseconds each) and not inside the native one.
// Each round starts every browser afresh and closes it, and waits until none of its processes is
// left, before the next turn: the native and Node turns run while no browser process exists (a
// browser's idle processes on the same CPUs slowed the native loop by a third). The order of the
// turns moves on by one each round. Every process inherits this one's CPUs: run it under
// `taskset -c CPUS` and every browser's whole process tree is pinned with it (the output says
// which CPUs each tree's processes were allowed).
//
//   node tests/browser/measure.mjs --native BUILD --wasm WASM_BUILD [--rounds N] [--engines LIST]
//   e.g. taskset -c 3,4 xvfb-run -a node tests/browser/measure.mjs --native build/default \
//            --wasm build/wasm32-wasi --rounds 7
//
// LIST is a comma-separated list of chromium, firefox and webkit (all three unless given; "" for
// none: native and Node alone). WebKit needs an X display (xvfb-run). Prints one JSON object on
// standard output: each place's times and versions, and for each, the ratio to native round by
// round, its median and range; a place that could not be timed has null times and says why. A
// table of the same on standard error. Exit status 0 when native was timed in every round, 1 when
// it was not, 2 on a usage error.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { frames, median, native_seconds, node_seconds } from './measure_times.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runner = resolve(here, '../../cmake/wasi-run.mjs');
// A path as a reader would type it here: relative to the current folder.
const typed = (path) => relative(process.cwd(), path) || '.';

let options;
try {
  ({ values: options } = parseArgs({
    options: { native: { type: 'string' }, wasm: { type: 'string' }, rounds: { type: 'string', default: '7' },
               engines: { type: 'string', default: 'chromium,firefox,webkit' } },
  }));
} catch (e) {
  process.stderr.write(`measure.mjs: ${e.message}\n`);
  process.exit(2);
}
const rounds = Number(options.rounds);
const engine_names = options.engines.split(',').filter((n) => n !== '');
if (!options.native || !options.wasm || !Number.isInteger(rounds) || rounds < 1 ||
    engine_names.some((n) => !['chromium', 'firefox', 'webkit'].includes(n))) {
  process.stderr.write('usage: measure.mjs --native BUILD --wasm WASM_BUILD [--rounds N] ' +
                       '[--engines chromium,firefox,webkit]\n');
  process.exit(2);
}

function allowed_cpus(pid) {
  try {
    return /^Cpus_allowed_list:\s*(\S+)$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1];
  } catch {
    return null;  // gone already
  }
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

// Whether process `pid` still exists (a zombie counts as gone: it runs nothing).
function alive(pid) {
  try {
    return !/^\d+ \(.*\) Z/s.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// Every browser process seen so far, to make sure none is left when native or Node runs.
const browser_pids = new Set();
async function no_browser_left() {
  for (let tries = 0; tries < 200; ++tries) {
    if (![...browser_pids].some(alive)) {
      return true;
    }
    await pause(50);
  }
  process.stderr.write(`browser processes still there: ${[...browser_pids].filter(alive).map((p) => `${p} ${readFileSync(`/proc/${p}/cmdline`, 'latin1').slice(0, 80)}`).join('; ')}\n`);
  return false;
}

// Runs `program` with `args`; calls on_stderr(chunk, now) as standard error comes. Resolves to
// { status, stdout, stderr, pid }.
function run(program, args, on_stderr = () => {}) {
  return new Promise((done, fail) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (b) => (stdout += b));
    child.stderr.on('data', (b) => {
      on_stderr(b.toString('latin1'), performance.now());
      stderr += b;
    });
    child.on('error', fail);
    child.on('close', (status) => done({ status, stdout, stderr, pid: child.pid }));
  });
}

const verify = join(options.native, 'trivelox-verify');
const verify_args = ['--json', '--rounds', '3', '--seconds', '0'];
const wasm = join(options.wasm, 'trivelox.wasm');
const page = join(options.wasm, 'trivelox.html');

const places = {
  native: {
    what: "trivelox-verify's one-core rounds (median of 3), the loop alone",
    command: `${verify} ${verify_args.join(' ')}`,
    missing: existsSync(verify) ? null : `${verify} not found`,
    version: null,
    time: async () => {
      const { status, stdout } = await run(verify, verify_args);
      const report = JSON.parse(stdout);
      const seconds = native_seconds(status, report, verify);
      places.native.version = `${report.build.compiler}, ${report.build.architecture}`;
      return seconds;
    },
  },
  node: {
    what: 'from the first progress dot to the result line, read through a pipe, x 2000/1999',
    command: `node ${typed(runner)} ${typed(wasm)}`,
    missing: existsSync(wasm) ? null : `${wasm} not found`,
    version: `Node ${process.version}, V8 ${process.versions.v8}`,
    time: async () => {
      let first_dot = null;
      let result = null;
      let text = '';
      const { status } = await run(process.execPath, [runner, wasm], (chunk, now) => {
        if (first_dot === null && chunk.includes('.')) {
          first_dot = now;
        }
        text += chunk;
        if (result === null && /render up to \d+ triangles/.test(text)) {
          result = now;
        }
      });
      if (status !== 0 || first_dot === null || result === null) {
        throw new Error(`${wasm} under the runner exited ${status} without its dots and result`);
      }
      return node_seconds(first_dot, result);
    },
  },
};

const { launch } = engine_names.length ? await import('./engines.mjs') : { launch: null };
for (const name of engine_names) {
  places[name] = {
    what: "the page's timed interval of a benchmark run, after its warm-up",
    url: `${pathToFileURL(resolve(page)).href}?run=benchmark`,
    command: `${typed(page)}?run=benchmark, in ${name} (tests/browser/engines.mjs)`,
    missing: existsSync(page) ? null : `${page} not found`,
    version: null,
    cpus: new Set(),
    time: async () => {
      const browser = await launch(name);
      const watch = () => {
        for (const pid of tree(browser.pid)) {
          browser_pids.add(pid);
          places[name].cpus.add(allowed_cpus(pid) ?? 'gone');
        }
      };
      try {
        const tab = await browser.open(places[name].url);
        watch();
        const phase = `document.getElementById('phase').textContent`;
        await tab.wait_for(`${phase} === 'Done.' || ${phase}.startsWith('Error')`, 120_000);
        watch();
        const report = await tab.value(`[${phase}, document.querySelector('#benchmark-report .line > .text')?.textContent]`);
        if (report[0] !== 'Done.') {
          throw new Error(`the page says ${report[0]}`);
        }
        places[name].version ??= await browser.version();
        await tab.close();
        return Number(/^timed interval: ([0-9.]+) ms/.exec(report[1])[1]) / 1000;
      } finally {
        await browser.close();
      }
    },
  };
}

const own_cpus = allowed_cpus('self');
const names = Object.keys(places);
const seconds = Object.fromEntries(names.map((n) => [n, []]));
let alone = true;  // no browser process left at any native or Node turn
for (let round = 0; round < rounds; ++round) {
  for (let k = 0; k < names.length; ++k) {
    const name = names[(round + k) % names.length];
    const place = places[name];
    if (place.missing) {
      seconds[name].push(null);
      continue;
    }
    if (name === 'native' || name === 'node') {
      alone = (await no_browser_left()) && alone;
    }
    try {
      seconds[name].push(await place.time());
    } catch (e) {
      place.missing = `round ${round + 1}: ${e.message.split('\n')[0]}`;
      seconds[name].push(null);
    }
    process.stderr.write(`round ${round + 1}/${rounds} ${name}: ` +
                         `${seconds[name].at(-1) === null ? place.missing : (seconds[name].at(-1) * 1000).toFixed(1) + ' ms'}\n`);
  }
}

const summary = (values) => {
  const timed = values.filter((v) => v !== null);
  return timed.length ? { median: median(timed), lowest: Math.min(...timed), highest: Math.max(...timed) } : null;
};
const result = { cpus: own_cpus, rounds, frames, native_and_node_alone: alone, places: {} };
for (const name of names) {
  const place = places[name];
  const ratios = seconds[name].map((s, i) => (s === null || seconds.native[i] === null ? null : s / seconds.native[i]));
  const whole = seconds[name].every((s) => s !== null);
  result.places[name] = {
    what: place.what, command: place.command, version: place.version,
    missing: place.missing,
    seconds: whole ? seconds[name] : null,
    seconds_summary: whole ? summary(seconds[name]) : null,
    ratios: whole ? ratios : null,
    ratio_summary: whole ? summary(ratios) : null,
    tree_cpus: place.cpus ? [...place.cpus] : [own_cpus],
  };
}
process.stdout.write(JSON.stringify(result, null, 2) + '\n');
for (const [name, p] of Object.entries(result.places)) {
  process.stderr.write(p.seconds_summary === null ? `${name.padEnd(9)} not measured: ${p.missing}\n`
      : `${name.padEnd(9)} ${(p.seconds_summary.median * 1000).toFixed(1)} ms per ${frames} frames, ` +
        `${p.ratio_summary.median.toFixed(3)} x native (${p.ratio_summary.lowest.toFixed(3)} to ` +
        `${p.ratio_summary.highest.toFixed(3)}); ${p.version}\n`);
}
process.exitCode = result.places.native.seconds === null ? 1 : 0;
