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
//
// Node opens a standard stream that was closed when it started on the null device, for reading
// and writing; a program's writes there would succeed. A standard output or error found so (on
// Linux, where /proc tells how a descriptor was opened) is handed to the program as the null
// device opened for reading only, so that its writes fail as they do on a closed descriptor and
// it reports the loss as its native build does. A module that cannot be read, compiled or run
// gets one line on standard error and status 2, as a usage error; so does anything that is not a
// regular file of a module's plausible size (a device, a FIFO, a folder), at once, unread.

process.removeAllListeners('warning');
process.on('warning', () => {});

const { closeSync, constants, fstatSync, openSync, readFileSync, readSync, readlinkSync, writeSync } =
  await import('node:fs');
const { WASI } = await import('node:wasi');

const usageStatus = 2;

// The largest module taken: the project's are a few megabytes at most.
const largestModule = 64 * 1024 * 1024;

// The bytes of the module at `path`, which must be a regular file of at most largestModule bytes.
// It is opened without waiting (a FIFO's open would wait for a writer) and checked before it is
// read; no more than the size it had then is read.
function moduleBytes(path) {
  const fd = openSync(path, constants.O_RDONLY | constants.O_NONBLOCK);
  try {
    const stat = fstatSync(fd);
    if (!stat.isFile()) {
      throw new Error('not a regular file');
    }
    if (stat.size > largestModule) {
      throw new Error(`${stat.size} bytes, more than a module's ${largestModule}`);
    }
    const bytes = Buffer.alloc(stat.size);
    let filled = 0;
    for (let read = 1; filled < bytes.length && read > 0; filled += read) {
      read = readSync(fd, bytes, filled, bytes.length - filled, null);
    }
    return bytes.subarray(0, filled);
  } finally {
    closeSync(fd);
  }
}

// The descriptor the program gets for standard stream `fd`: the stream itself, or, where Node
// put the null device in place of a closed one, the null device for reading only.
function standardStream(fd) {
  try {
    const flags = /^flags:\s*([0-7]+)$/m.exec(readFileSync(`/proc/self/fdinfo/${fd}`, 'utf8'));
    const readWrite = flags !== null && (parseInt(flags[1], 8) & 3) === 2;
    if (readWrite && readlinkSync(`/proc/self/fd/${fd}`) === '/dev/null') {
      return openSync('/dev/null', 'r');
    }
  } catch {
    // No /proc (not Linux): the stream as it is.
  }
  return fd;
}

function fail(message) {
  try {
    writeSync(2, `wasi-run.mjs: ${message}\n`);
  } catch {
    // No standard error: the status says it.
  }
  process.exitCode = usageStatus;
}

const [program, ...args] = process.argv.slice(2);
if (!program) {
  fail('usage: wasi-run.mjs PROGRAM.wasm [ARGUMENT...]');
} else {
  const offset = String(-new Date().getTimezoneOffset() * 60);
  const wasi = new WASI({
    version: 'preview1',
    args: [program, ...args],
    env: { ...process.env, TRIVELOX_UTC_OFFSET: offset },
    preopens: { '.': process.cwd() },
    stdout: standardStream(1),
    stderr: standardStream(2),
    returnOnExit: true,
  });
  const firstLine = (error) => String(error?.message ?? error).split('\n')[0];
  // The program's run is one call, and V8 moves code to its optimising tier only at a call: the
  // module is compiled optimised from the start, not first in the baseline tier it would keep.
  const { setFlagsFromString } = await import('node:v8');
  setFlagsFromString('--no-liftoff');
  let instance = null;
  try {
    const module = await WebAssembly.compile(moduleBytes(program));
    // wasiImport, not getImportObject(): Debian 12's Node 18 has no getImportObject.
    instance = await WebAssembly.instantiate(module, {
      wasi_snapshot_preview1: wasi.wasiImport,
    });
  } catch (error) {
    fail(`cannot load ${program}: ${firstLine(error)}`);
  }
  if (instance !== null) {
    try {
      process.exitCode = wasi.start(instance);
    } catch (error) {
      fail(`cannot run ${program}: ${firstLine(error)}`);
    }
  }
}
