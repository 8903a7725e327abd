#!/usr/bin/env node
// Makes the self-contained page: the template with the worker's code, the known digests, the
// report's table and the two WebAssembly modules (base64) put inside, so that the one file works from disk or any server.
//
//   make-page.mjs --template page.html --worker worker.js --known known-digests.json
//                 --report report_fields.json
//                 --benchmark trivelox.wasm --trace trivelox-trace.wasm --version TEXT
//                 --out trivelox.html [--build KEY=VALUE...] [--wrong-digest FRAME]
//
// Each --build gives a field of the report's build section (version, commit, compiler, ...).
// --wrong-digest carries a wrong digest for that frame, for the tests of the page's FAIL.
import { readFileSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

const { values: o } = parseArgs({
  options: Object.fromEntries(
      ['template', 'worker', 'known', 'report', 'benchmark', 'trace', 'version', 'out', 'wrong-digest']
          .map((name) => [name, { type: 'string' }]).concat([['build', { type: 'string', multiple: true }]])),
});

function fail(message) {
  throw new Error(`make-page: ${message}`);
}

// The known digests as the build read them from data/frame-digests.txt.
const known = JSON.parse(readFileSync(o.known, 'utf8'));
if (!/^[0-9a-f]{64}$/.test(known.whole) || known.frames?.length !== 2000) {
  fail(`${o.known}: expected a whole-run digest and 2000 frame digests`);
}
if (o['wrong-digest'] !== undefined) {
  const f = Number(o['wrong-digest']);
  const d = known.frames[f] ?? fail(`no frame ${o['wrong-digest']}`);
  known.frames[f] = (d[0] === '0' ? '1' : '0') + d.slice(1);
}

const worker = readFileSync(o.worker, 'utf8');
if (/<\/script/i.test(worker)) {
  fail(`${o.worker} must not hold '</script'`);
}
const build = {};
for (const field of o.build ?? []) {
  const [, key, value] = /^([a-z_]+)=(.*)$/s.exec(field) ?? fail(`--build ${field}: expected KEY=VALUE`);
  build[key] = value;
}
const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
const parts = {
  '@KNOWN@': JSON.stringify(known),
  '@REPORT@': JSON.stringify(JSON.parse(readFileSync(o.report, 'utf8'))),
  '@BENCHMARK@': readFileSync(o.benchmark).toString('base64'),
  '@TRACE@': readFileSync(o.trace).toString('base64'),
  '@WORKER@': worker,
  '@VERSION@': escape(o.version ?? ''),
  '@BUILD@': JSON.stringify(build).replace(/</g, '\\u003c'),
};
let page = readFileSync(o.template, 'utf8');
for (const [mark, text] of Object.entries(parts)) {
  if (!page.includes(mark)) {
    fail(`${o.template} has no ${mark}`);
  }
  page = page.replace(mark, () => text);
}
writeFileSync(o.out, page);
