// The WASI runner's exit statuses, as a shell sees them: a program whose standard output was
// closed when it started loses its output and says so (3), as its native build does, though
// Node opens the null device in the closed descriptor's place; a standard output sent to the
// null device on purpose is no loss (0); a module the runner cannot read, compile or run gets
// one line on standard error and the usage status (2), and so does anything that is not a regular
// file of a module's size, at once.
//
//   TRIVELOX_RUNNER=<cmake/wasi-run.mjs> TRIVELOX_TRACE=<trivelox-trace.wasm> node --test THIS
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const runner = process.env.TRIVELOX_RUNNER;
const trace = process.env.TRIVELOX_TRACE;

// Runs the runner from a shell, with `redirection` applied to it.
function run(redirection, ...args) {
  const shell = `"$0" "$@" ${redirection}`;
  return spawnSync('sh', ['-c', shell, process.execPath, runner, ...args], { encoding: 'latin1' });
}

test('a closed standard output is lost output; the null device is not', () => {
  const closed = run('>&-', trace, '--frames', '0:1');
  assert.equal(closed.status, 3, closed.stderr);
  assert.match(closed.stderr, /^trivelox-trace: could not write the trace to standard output: /);
  const nowhere = run('>/dev/null', trace, '--frames', '0:1');
  assert.equal(nowhere.status, 0, nowhere.stderr);
  assert.equal(nowhere.stderr, '');
});

test('a module that cannot be read, compiled or run: one line and the usage status', () => {
  const folder = mkdtempSync(join(tmpdir(), 'trivelox-wasi-run-'));
  try {
    const cut = join(folder, 'cut.wasm');
    writeFileSync(cut, readFileSync(trace).subarray(0, 100));
    const bare = join(folder, 'bare.wasm');  // a valid module with no memory to run in
    writeFileSync(bare, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    for (const [module, said] of [[join(folder, 'missing.wasm'), /^wasi-run\.mjs: cannot load /],
                                  [cut, /^wasi-run\.mjs: cannot load /],
                                  [bare, /^wasi-run\.mjs: cannot run /]]) {
      const result = run('', module);
      assert.equal(result.status, 2, `${module}: ${result.stderr}`);
      assert.match(result.stderr, said, module);
      assert.equal(result.stderr.split('\n').length, 2, `one line: ${result.stderr}`);
      assert.equal(result.stdout, '');
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a device, a FIFO, a folder or a huge file: refused at once, unread', () => {
  const folder = mkdtempSync(join(tmpdir(), 'trivelox-wasi-run-'));
  try {
    const fifo = join(folder, 'fifo.wasm');  // no writer: an open that waits never returns
    const made = spawnSync('mkfifo', [fifo]);
    assert.equal(made.status, 0, String(made.stderr));
    const huge = join(folder, 'huge.wasm');  // sparse: takes no room
    writeFileSync(huge, '');
    truncateSync(huge, 64 * 1024 * 1024 + 1);
    for (const [module, said] of [['/dev/zero', /not a regular file/],
                                  [fifo, /not a regular file/],
                                  [folder, /not a regular file/],
                                  [huge, /67108865 bytes/]]) {
      // The time limit only ends a runner that hangs; one that refuses takes milliseconds.
      const result = spawnSync(process.execPath, [runner, module],
                               { encoding: 'latin1', timeout: 20000, killSignal: 'SIGKILL' });
      assert.equal(result.status, 2, `${module}: signal ${result.signal}, ${result.stderr}`);
      assert.match(result.stderr, /^wasi-run\.mjs: cannot load /, module);
      assert.match(result.stderr, said, module);
      assert.equal(result.stderr.split('\n').length, 2, `one line: ${result.stderr}`);
      assert.equal(result.stdout, '');
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
