// trivelox.wasm under the runner, its standard error a non-blocking pipe that is full when the
// program starts and that a slow reader drains: every byte arrives, in order, and the run ends
// with status 0. (Node's WASI cannot poll() a descriptor, so the host must wait another way.)
//
//   TRIVELOX_RUNNER=<cmake/wasi-run.mjs> TRIVELOX_PROGRAM=<trivelox.wasm> node --test THIS
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';

const runner = process.env.TRIVELOX_RUNNER;
const program = process.env.TRIVELOX_PROGRAM;

// In the child: make standard error non-blocking (Node does so for a pipe when process.stderr is
// made), fill it until it would block, say how much it took on standard output, then run the
// program through the runner in this same process, on the same descriptors.
const child_code = `
  import { writeSync } from 'node:fs';
  process.stderr;
  let filled = 0;
  const filler = Buffer.alloc(4096, 'x');
  for (;;) {
    try {
      filled += writeSync(2, filler);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
      break;
    }
  }
  writeSync(1, String(filled));
  process.argv = [process.argv[0], ${JSON.stringify(runner)}, ${JSON.stringify(program)}];
  await import(${JSON.stringify(runner)});
`;

const stream = new RegExp(
    '^\r\nTRIVELOX by the Trivelox project\r\n\r\n\r {51}\\]\r\\[\\.{50}\r\n\r\n' +
    'This computer FPU can render up to (0|[1-9][0-9]{0,8}) triangles per second\r\n$');

test('a full non-blocking standard error, slowly drained, gets the whole stream', async () => {
  const child = spawn(process.execPath, ['--input-type=module', '-e', child_code],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = [];
  const err = [];
  child.stdout.on('data', (bytes) => out.push(bytes));
  child.stderr.on('data', (bytes) => err.push(bytes));
  child.stderr.pause();
  // The reader comes back after the program's first writes have found the pipe full.
  setTimeout(() => child.stderr.resume(), 1500);
  const status = await new Promise((done) => child.on('close', done));
  const filled = Number(Buffer.concat(out).toString());
  const received = Buffer.concat(err).toString('latin1');
  assert.ok(filled > 0, 'the pipe was filled before the program started');
  assert.equal(received.slice(0, filled), 'x'.repeat(filled));
  assert.match(received.slice(filled), stream);
  assert.equal(status, 0);
});
