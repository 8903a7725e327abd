// The page's worker: runs the WebAssembly programs under a small WASI (preview 1) of its own and
// reports to the page. The page hands it the two modules' bytes and asks for a run or a
// verification; the worker answers with messages:
//   {kind: 'console', text}     bytes the program wrote to standard error (one write each)
//   {kind: 'phase', text}       what it is doing now
//   {kind: 'done', ...}         the outcome
// The steady clock is performance.now(), the time of day's anchor Date, and the local offset
// from UTC (WASI has no time zone) is handed in once, as TRIVELOX_UTC_OFFSET.
'use strict';

// The clock that the programs, the laps and the timer's step are read from: performance.now(),
// unless the page asks for one of the tests' clocks (its ?clock=fake, ?clock_step=MS and
// ?uneven=PERCENT), each of which makes its case happen whatever the machine is doing.
const clock = {
  fake: false,   // 1 µs a reading and 4 ms a console write: every run takes the same time
  step: 0,       // each reading rounded down to a multiple of this many milliseconds
  uneven: 0,     // the odd rounds' time runs this many per cent fast
  stretch: 1,
  origin: 0,
  fake_now: 0,
  raw() {
    return this.fake ? (this.fake_now += 0.001) : performance.now();
  },
  now() {
    const t = this.origin + (this.raw() - this.origin) * this.stretch;
    return this.step > 0 ? Math.floor(t / this.step) * this.step : t;
  },
  // Milliseconds since the epoch, for the time of day's anchor.
  time_of_day() {
    return this.fake ? 1e12 + this.now() : Date.now();
  },
  wrote() {
    if (this.fake) {
      this.fake_now += 4;
    }
  },
  // The start of round `k` (from 0).
  round(k) {
    this.stretch = 1;
    this.origin = this.raw();
    this.stretch = k % 2 === 1 ? 1 + this.uneven / 100 : 1;
  },
  set(settings = {}) {
    this.fake = settings.fake === true;
    this.step = Number(settings.step) > 0 ? Number(settings.step) : 0;
    this.uneven = Number(settings.uneven) || 0;
  },
};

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
// writes to descriptors 1 and 2 (a view of the instance's memory, good only during the call: a
// sink that keeps bytes copies them), `on_clock(ms)` sees each clock reading. Returns the exit
// status.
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
      const steady = clock.now();
      on_clock(steady);
      // 0: realtime, from Date; the others (monotonic, process and thread time): the steady clock.
      view().setBigUint64(at, id === 0 ? nanoseconds(clock.time_of_day()) : nanoseconds(steady), true);
      return ERRNO_SUCCESS;
    },
    fd_write: (fd, iovs, iovs_count, written_at) => {
      const sink = sinks[fd];
      if (!sink) {
        return ERRNO_BADF;
      }
      let written = 0;
      clock.wrote();
      for (let i = 0; i < iovs_count; ++i) {
        const base = view().getUint32(iovs + 8 * i, true);
        const length = view().getUint32(iovs + 8 * i + 4, true);
        sink(bytes().subarray(base, base + length));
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
// the result line, its 52nd write. Each write's moment gives the laps: the time of each 40 frames,
// from one dot to the next and from the last to the result.
function run_timer() {
  let last = 0;
  let writes = 0;
  let start = 0;
  let end = 0;
  let dot = 0;
  const laps = [];
  return {
    on_clock: (now) => (last = now),
    on_write: () => {
      const now = clock.now();
      if (++writes === 2) {
        start = last;
      } else if (writes > 2) {
        laps.push(now - dot);
      }
      dot = now;
      end = last;
    },
    seconds: () => (end - start) / 1000,
    start: () => start,
    end: () => end,
    laps,
  };
}

// The tests' failed program (the page's ?exit=N): each timed run of the benchmark, its work done
// as always, ends with this exit status when the program's own is 0.
let timed_exit = 0;

// One run of the benchmark; `show(bytes)` takes its console output. Returns its status, the
// seconds of its timed interval, its laps, the figure it printed (0 if none) and the interval's
// ends on the shared time line (performance.timeOrigin + performance.now(), in milliseconds).
function benchmark_run(module, show) {
  const timer = run_timer();
  let last = '';
  const decoder = new TextDecoder();
  const sinks = { 1: discard, 2: (bytes) => (timer.on_write(), (last = decoder.decode(bytes)), show(bytes)) };
  const status = run_command(module, [], sinks, timer.on_clock) || timed_exit;
  const printed = /render up to (\d+) triangles per second/.exec(last);
  return { status, seconds: timer.seconds(), laps: timer.laps, figure: printed ? Number(printed[1]) : 0,
           start: performance.timeOrigin + timer.start(), end: performance.timeOrigin + timer.end() };
}

// Rounds of the benchmark, each one whole run in a new instance: at least `count` of them, odd (so
// that one round is the median), and on until their timed intervals add up to `seconds`, at most
// `most`. `show(bytes)` takes the first round's console, `on_round(k)` hears each round begin.
// Each round's outcome is as benchmark_run's, without its interval's ends.
function rounds_run(module, { count, seconds = 0, most = count }, show = discard, on_round = () => {}) {
  const rounds = [];
  let total = 0;
  while (rounds.length < most && (rounds.length < count || total < seconds || rounds.length % 2 === 0)) {
    on_round(rounds.length);
    clock.round(rounds.length);
    const { status, seconds: s, laps, figure } = benchmark_run(module, rounds.length === 0 ? show : discard);
    rounds.push({ status, seconds: s, laps, figure });
    total += s;
  }
  clock.round(0);
  return rounds;
}

// The smallest step of performance.now() seen here, in milliseconds.
function timer_step() {
  let step = Infinity;
  for (let i = 0; i < 20; ++i) {
    const t0 = clock.now();
    let t1 = t0;
    while (t1 === t0) {
      t1 = clock.now();
    }
    step = Math.min(step, t1 - t0);
  }
  return step;
}

// SHA-256 over a stream of bytes, fed in pieces of any size: the trace is hashed as the program
// writes it, so that no more than one block of it is ever kept.
const sha256_rounds = Int32Array.of(
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2);

class Sha256 {
  constructor() {
    this.state = Int32Array.of(0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f,
                               0x9b05688c, 0x1f83d9ab, 0x5be0cd19);
    this.schedule = new Int32Array(64);
    this.pending = new Uint8Array(64);  // the start of a block that is not whole yet
    this.held = 0;
    this.length = 0;  // bytes fed so far
  }

  // The whole 64-byte blocks of `bytes` from `at` to `end` into the state.
  blocks(bytes, at, end) {
    const w = this.schedule;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const h = this.state;
    let h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4], h5 = h[5], h6 = h[6], h7 = h[7];
    for (; at < end; at += 64) {
      for (let i = 0; i < 16; ++i) {
        w[i] = view.getInt32(at + 4 * i);
      }
      for (let i = 16; i < 64; ++i) {
        const x = w[i - 15];
        const y = w[i - 2];
        const s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
        const s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
      }
      let a = h0, b = h1, c = h2, d = h3, e = h4, f = h5, g = h6, k = h7;
      for (let i = 0; i < 64; ++i) {
        const s1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
        const t1 = (k + s1 + ((e & f) ^ (~e & g)) + sha256_rounds[i] + w[i]) | 0;
        const s0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
        const t2 = (s0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
        k = g;
        g = f;
        f = e;
        e = (d + t1) | 0;
        d = c;
        c = b;
        b = a;
        a = (t1 + t2) | 0;
      }
      h0 = (h0 + a) | 0;
      h1 = (h1 + b) | 0;
      h2 = (h2 + c) | 0;
      h3 = (h3 + d) | 0;
      h4 = (h4 + e) | 0;
      h5 = (h5 + f) | 0;
      h6 = (h6 + g) | 0;
      h7 = (h7 + k) | 0;
    }
    h[0] = h0;
    h[1] = h1;
    h[2] = h2;
    h[3] = h3;
    h[4] = h4;
    h[5] = h5;
    h[6] = h6;
    h[7] = h7;
  }

  update(bytes) {
    let at = 0;
    this.length += bytes.length;
    if (this.held > 0) {
      at = Math.min(64 - this.held, bytes.length);
      this.pending.set(bytes.subarray(0, at), this.held);
      this.held += at;
      if (this.held < 64) {
        return;
      }
      this.blocks(this.pending, 0, 64);
      this.held = 0;
    }
    const whole = at + Math.floor((bytes.length - at) / 64) * 64;
    this.blocks(bytes, at, whole);
    at = whole;
    this.pending.set(bytes.subarray(at), 0);
    this.held = bytes.length - at;
  }

  // The digest in lower-case hex; the object is spent after it.
  hex() {
    const bits = this.length * 8;
    const tail = new Uint8Array((this.held < 56 ? 64 : 128) - this.held);
    tail[0] = 0x80;
    const end = new DataView(tail.buffer, tail.length - 8);
    end.setUint32(0, Math.floor(bits / 2 ** 32));
    end.setUint32(4, bits >>> 0);
    this.update(tail);
    return Array.from(this.state, (v) => (v >>> 0).toString(16).padStart(8, '0')).join('');
  }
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

// Hashes a trace as it comes: each frame_bytes-long frame on its own, and the whole stream.
function trace_hasher() {
  const whole = new Sha256();
  const frames = [];
  let frame = new Sha256();
  let size = 0;
  return {
    take: (bytes) => {
      whole.update(bytes);
      size += bytes.length;
      for (let at = 0; at < bytes.length;) {
        const piece = Math.min(frame_bytes - frame.length, bytes.length - at);
        frame.update(bytes.subarray(at, at + piece));
        at += piece;
        if (frame.length === frame_bytes) {
          frames.push(frame.hex());
          frame = new Sha256();
        }
      }
    },
    // The digests of the whole frames, the whole stream's and its length.
    result: () => ({ frames, whole: whole.hex(), size }),
  };
}

// The one-core rounds of Verify, after the warm-up, the first round's console shown.
function one_core_rounds(programs, asked) {
  warm_up(programs.benchmark);
  const decoder = new TextDecoder();
  const rounds = rounds_run(
      programs.benchmark, asked, (bytes) => postMessage({ kind: 'console', text: decoder.decode(bytes) }),
      (k) => post_phase(`Timing round ${k + 1} on one core (at least ${asked.count}, about ` +
                        `${asked.seconds} s of work in all)`));
  postMessage({ kind: 'done', what: 'rounds', rounds });
}

// The trace against the known digests; `timed_status` is the timed rounds' worst status.
function verify(programs, known, timed_status) {
  post_phase('Computing the workload trace and hashing each frame as it comes (SHA-256)');
  const hasher = trace_hasher();
  const status = run_command(programs.trace, [], { 1: hasher.take, 2: discard });
  postMessage({ kind: 'done', what: 'verify', ...verdict_of(known, hasher.result(), status, timed_status) });
}

// The verdict on a trace: its frames' digests against the known ones (a frame the trace lacks
// differs), the first that differs, and a pass only with every frame and the whole run known,
// the whole trace there and both programs ended with status 0.
function verdict_of(known, { frames, whole, size }, status, timed_status) {
  let differing = 0;
  let first = -1;
  for (let f = 0; f < frame_count; ++f) {
    if (frames[f] !== known.frames[f]) {
      ++differing;
      if (first < 0) {
        first = f;
      }
    }
  }
  return {
    status, bytes: size, differing, first, whole,
    pass: status === 0 && timed_status === 0 && size === frame_count * frame_bytes && differing === 0 &&
          whole === known.whole,
  };
}

// The modules, compiled once when the page hands them over; every instance, the warm-up's too,
// is of these.
let programs = null;

onmessage = ({ data }) => {
  try {
    if (data.ask === 'load') {
      clock.set(data.clock);
      timed_exit = Number(data.exit) || 0;
      programs = {};
      for (const [name, base64] of Object.entries(data.modules)) {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        programs[name] = { name: 'trivelox' + (name === 'trace' ? '-trace' : ''),
                           code: new WebAssembly.Module(bytes) };
      }
      postMessage({ kind: 'loaded', timer_step: timer_step(), isolated: self.crossOriginIsolated });
    } else if (data.ask === 'benchmark') {
      benchmark(programs);
    } else if (data.ask === 'rounds') {
      one_core_rounds(programs, data);
    } else if (data.ask === 'verify') {
      verify(programs, data.known, data.timed_status);
    } else if (data.ask === 'module') {
      postMessage({ kind: 'done', what: 'cores', module: programs.benchmark.code });
    } else if (data.ask === 'pace-load') {
      // One of the workers of every-core timing: the page's compiled module, warmed up here.
      clock.set(data.clock);
      timed_exit = Number(data.exit) || 0;
      programs = { benchmark: { name: 'trivelox', code: data.module } };
      run_command(programs.benchmark, [], { 1: discard, 2: discard });
      postMessage({ kind: 'ready' });
    } else if (data.ask === 'pace') {
      const { status, start, end } = benchmark_run(programs.benchmark, discard);
      postMessage({ kind: 'paced', status, start, end });
    } else if (data.ask === 'pace-rounds') {
      // Exactly `count` rounds, for the all-CPU score; when they began and ended on the shared
      // time line, by the real clock.
      const began = performance.timeOrigin + performance.now();
      const rounds = rounds_run(programs.benchmark, { count: data.count });
      postMessage({ kind: 'paced-rounds', rounds, began, ended: performance.timeOrigin + performance.now() });
    }
  } catch (e) {
    postMessage({ kind: 'error', text: String((e && e.stack) || e) });
  }
};

// The page asks for nothing before it hears this: its first message then finds the handler set.
postMessage({ kind: 'started' });
