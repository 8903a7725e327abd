// The page's worker: runs the WebAssembly programs under a small WASI (preview 1) of its own and
// reports to the page. The page hands it the two modules' bytes and asks for a run or a
// verification; the worker answers with messages:
//   {kind: 'console', text}     bytes the program wrote to standard error (one write each)
//   {kind: 'phase', text}       what it is doing now
//   {kind: 'done', ...}         the outcome
// The steady clock is performance.now(), the time of day's anchor Date, and the local offset
// from UTC (WASI has no time zone) is handed in once, as TRIVELOX_UTC_OFFSET.
'use strict';

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_INVAL = 28;
const ERRNO_NOSYS = 52;
const frame_count = 2000;
const frame_bytes = 2000 * 96;  // 2000 triangles, 24 binary32 values each

class Exit {
  constructor(code) {
    this.code = code;
  }
}

// The nanoseconds of a clock, as WASI gives them.
function nanoseconds(milliseconds) {
  return BigInt(Math.round(milliseconds * 1e6));
}

// One instance of `module` run as a WASI command with `args`; `sinks[fd](bytes)` takes what it
// writes to descriptors 1 and 2 (a copy it may keep), `on_clock(ms)` sees each clock reading.
// Returns the exit status.
function run_command(module, args, sinks, on_clock = () => {}) {
  let memory = null;
  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);
  const encoder = new TextEncoder();
  const offset = String(-new Date().getTimezoneOffset() * 60);
  const argv = [module.name, ...args].map((a) => encoder.encode(a + '\0'));
  const environ = [encoder.encode('TRIVELOX_UTC_OFFSET=' + offset + '\0')];
  const put_strings = (strings, pointers, buffer) => {
    for (const s of strings) {
      view().setUint32(pointers, buffer, true);
      bytes().set(s, buffer);
      pointers += 4;
      buffer += s.length;
    }
    return ERRNO_SUCCESS;
  };
  const put_sizes = (strings, count_at, size_at) => {
    view().setUint32(count_at, strings.length, true);
    view().setUint32(size_at, strings.reduce((n, s) => n + s.length, 0), true);
    return ERRNO_SUCCESS;
  };
  const wasi = {
    args_sizes_get: (count_at, size_at) => put_sizes(argv, count_at, size_at),
    args_get: (pointers, buffer) => put_strings(argv, pointers, buffer),
    environ_sizes_get: (count_at, size_at) => put_sizes(environ, count_at, size_at),
    environ_get: (pointers, buffer) => put_strings(environ, pointers, buffer),
    clock_res_get: (id, at) => {
      view().setBigUint64(at, 1000n, true);
      return ERRNO_SUCCESS;
    },
    clock_time_get: (id, precision, at) => {
      const steady = performance.now();
      on_clock(steady);
      // 0: realtime, from Date; the others (monotonic, process and thread time): the steady clock.
      view().setBigUint64(at, id === 0 ? nanoseconds(Date.now()) : nanoseconds(steady), true);
      return ERRNO_SUCCESS;
    },
    fd_write: (fd, iovs, iovs_count, written_at) => {
      const sink = sinks[fd];
      if (!sink) {
        return ERRNO_BADF;
      }
      let written = 0;
      for (let i = 0; i < iovs_count; ++i) {
        const base = view().getUint32(iovs + 8 * i, true);
        const length = view().getUint32(iovs + 8 * i + 4, true);
        sink(bytes().slice(base, base + length));
        written += length;
      }
      view().setUint32(written_at, written, true);
      return ERRNO_SUCCESS;
    },
    // Descriptors 0 to 2, and no other: standard output is not a terminal (a regular file).
    fd_fdstat_get: (fd, at) => {
      if (fd > 2) {
        return ERRNO_BADF;
      }
      new Uint8Array(memory.buffer, at, 24).fill(0);
      view().setUint8(at, 4);
      view().setBigUint64(at + 8, 0xffffffffn, true);
      view().setBigUint64(at + 16, 0xffffffffn, true);
      return ERRNO_SUCCESS;
    },
    fd_prestat_get: () => ERRNO_BADF,  // no directory is handed over
    fd_prestat_dir_name: () => ERRNO_BADF,
    fd_close: (fd) => (fd <= 2 ? ERRNO_SUCCESS : ERRNO_BADF),
    fd_seek: () => ERRNO_INVAL,  // not a seekable file
    proc_exit: (code) => {
      throw new Exit(code);
    },
  };
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module.code)) {
    if (kind !== 'function') {
      continue;
    }
    imports[from] ??= {};
    imports[from][name] = (from === 'wasi_snapshot_preview1' && wasi[name]) || (() => ERRNO_NOSYS);
  }
  const instance = new WebAssembly.Instance(module.code, imports);
  memory = instance.exports.memory;
  try {
    instance.exports._start();
  } catch (e) {
    if (e instanceof Exit) {
      return e.code;
    }
    throw e;
  }
  return 0;
}

const discard = () => {};

// The timed interval of a benchmark run as the program itself times it: from its last clock
// reading before the first progress dot (the clock edge it starts from) to its last reading before
// the result line, its 52nd write.
function run_timer() {
  let last = 0;
  let writes = 0;
  let start = 0;
  let end = 0;
  return {
    on_clock: (now) => (last = now),
    on_write: () => {
      if (++writes === 2) {
        start = last;
      }
      end = last;
    },
    seconds: () => (end - start) / 1000,
  };
}

// One run of the benchmark; `show(bytes)` takes its console output. Returns its status and the
// seconds of its timed interval.
function benchmark_run(module, show) {
  const timer = run_timer();
  const sinks = { 1: discard, 2: (bytes) => (timer.on_write(), show(bytes)) };
  const status = run_command(module, [], sinks, timer.on_clock);
  return { status, seconds: timer.seconds() };
}

// The smallest step of performance.now() seen here, in milliseconds.
function timer_step() {
  let step = Infinity;
  for (let i = 0; i < 20; ++i) {
    const t0 = performance.now();
    let t1 = t0;
    while (t1 === t0) {
      t1 = performance.now();
    }
    step = Math.min(step, t1 - t0);
  }
  return step;
}

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// One untimed run in an instance thrown away after it: the engine compiles the module's code
// again, optimised, while it runs, and every later instance of the module runs that code.
function warm_up(module) {
  post_phase(
      'Warming up: one untimed pass of the frame loop in a throw-away instance, so that the ' +
      'figure measures the arithmetic and not the engine\u2019s first tier');
  run_command(module, [], { 1: discard, 2: discard });
}

function post_phase(text) {
  postMessage({ kind: 'phase', text });
}

function benchmark(programs) {
  warm_up(programs.benchmark);
  post_phase('Running the benchmark');
  const decoder = new TextDecoder();
  const run = benchmark_run(programs.benchmark,
                            (bytes) => postMessage({ kind: 'console', text: decoder.decode(bytes) }));
  postMessage({ kind: 'done', what: 'benchmark', ...run });
}

async function verify(programs, known) {
  warm_up(programs.benchmark);
  post_phase('Timing the frame loop');
  const { status: timed_status, seconds } = benchmark_run(programs.benchmark, discard);
  post_phase('Computing the workload trace');
  const trace = new Uint8Array(frame_count * frame_bytes);
  let size = 0;
  const status = run_command(programs.trace, [], {
    1: (bytes) => {
      if (size + bytes.length <= trace.length) {
        trace.set(bytes, size);
      }
      size += bytes.length;
    },
    2: discard,
  });
  post_phase('Hashing each frame with the browser\u2019s SHA-256 (WebCrypto)');
  const frames = Math.min(frame_count, Math.floor(Math.min(size, trace.length) / frame_bytes));
  const digests = await Promise.all(Array.from({ length: frames }, (_, f) =>
      crypto.subtle.digest('SHA-256', trace.subarray(f * frame_bytes, (f + 1) * frame_bytes))));
  const whole = hex(await crypto.subtle.digest('SHA-256', trace.subarray(0, Math.min(size, trace.length))));
  let differing = 0;
  let first = -1;
  for (let f = 0; f < frame_count; ++f) {
    if (f >= digests.length || hex(digests[f]) !== known.frames[f]) {
      ++differing;
      if (first < 0) {
        first = f;
      }
    }
  }
  postMessage({
    kind: 'done', what: 'verify', status, bytes: size, differing, first, whole, seconds,
    timed_status, pass: status === 0 && timed_status === 0 && size === trace.length && differing === 0 && whole === known.whole,
  });
}

// The modules, compiled once when the page hands them over.
let programs = null;

onmessage = async ({ data }) => {
  try {
    if (data.ask === 'load') {
      programs = {};
      for (const [name, base64] of Object.entries(data.modules)) {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        programs[name] = { name: 'trivelox' + (name === 'trace' ? '-trace' : ''),
                           code: await WebAssembly.compile(bytes) };
      }
      postMessage({ kind: 'loaded', timer_step: timer_step(), isolated: self.crossOriginIsolated });
    } else if (data.ask === 'benchmark') {
      benchmark(programs);
    } else if (data.ask === 'verify') {
      await verify(programs, data.known);
    }
  } catch (e) {
    postMessage({ kind: 'error', text: String((e && e.stack) || e) });
  }
};
