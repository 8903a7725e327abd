#!/usr/bin/env node
// Runs a WASI command module as a shell runs a native program, under Node's WASI (preview 1):
//
//   cmake/wasi-run.mjs PROGRAM.wasm [ARGUMENT...]
//
// The program gets this process's environment and arguments, its standard streams as they are
// (the same descriptors: nothing is copied or buffered here), the current directory as ".", and
// TRIVELOX_UTC_OFFSET, the local time's offset from UTC in seconds as Date tells it now (WASI
// has no time zone). The exit status is the program's.
//
// Node makes its own standard output and error non-blocking the moment their process.stdout or
// process.stderr objects are made, and a warning printed makes them: this runner touches
// neither, and turns the warnings off before it loads node:wasi (whose first use warns that it
// is experimental), so the program writes to its descriptors as they were handed over. It uses
// the global process object: importing node:process as a module reads every property of it,
// process.stdout and process.stderr among them.

process.removeAllListeners('warning');
process.on('warning', () => {});

const { readFileSync, writeSync } = await import('node:fs');
const { WASI } = await import('node:wasi');

const [program, ...args] = process.argv.slice(2);
if (!program) {
  writeSync(2, 'usage: wasi-run.mjs PROGRAM.wasm [ARGUMENT...]\n');
  process.exitCode = 2;
} else {
  const offset = String(-new Date().getTimezoneOffset() * 60);
  const wasi = new WASI({
    version: 'preview1',
    args: [program, ...args],
    env: { ...process.env, TRIVELOX_UTC_OFFSET: offset },
    preopens: { '.': process.cwd() },
    returnOnExit: true,
  });
  // The program's run is one call, and V8 moves code to its optimising tier only at a call: the
  // module is compiled optimised from the start, not first in the baseline tier it would keep.
  const { setFlagsFromString } = await import('node:v8');
  setFlagsFromString('--no-liftoff');
  const module = await WebAssembly.compile(readFileSync(program));
  // wasiImport, not getImportObject(): Debian 12's Node 18 has no getImportObject.
  const instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: wasi.wasiImport,
  });
  process.exitCode = wasi.start(instance);
}
