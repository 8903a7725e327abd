// The page's worker hashes the trace as the program writes it: SHA-256 fed in pieces of any size
// must give the digest of the whole, and the frames must be cut at their boundaries wherever the
// writes fall.
//
//   TRIVELOX_WORKER=<worker.js> node --test worker_hash.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const code = readFileSync(process.env.TRIVELOX_WORKER ?? new URL('../../web/worker.js', import.meta.url), 'utf8');
const { Sha256, trace_hasher, frame_bytes } =
    new Function('postMessage', 'self', `let onmessage; ${code}; return { Sha256, trace_hasher, frame_bytes };`)(
        () => {}, {});
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Bytes that differ from one position to the next, so that a piece misplaced changes the digest.
function bytes(length, seed = 1) {
  const out = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

test('SHA-256 in pieces: every length around the block and the padding edges', () => {
  for (const [length, pieces] of [[0, [0]], [3, [1, 2]], [55, [55]], [56, [20, 36]], [63, [1, 62]],
                                  [64, [64]], [65, [63, 2]], [119, [7, 100, 12]], [1000, [1, 127, 64, 808]],
                                  [200003, [65536, 3, 134464]]]) {
    const data = bytes(length, length + 1);
    const hash = new Sha256();
    let at = 0;
    for (const n of pieces) {
      hash.update(data.subarray(at, at + n));
      at += n;
    }
    assert.equal(at, length);
    assert.equal(hash.hex(), sha256(data), `${length} bytes in pieces of ${pieces.join(', ')}`);
  }
});

test('the trace hasher cuts frames wherever the writes fall, and hashes the whole stream', () => {
  const data = bytes(2 * frame_bytes + 1000, 7);
  const hasher = trace_hasher();
  for (const [from, to] of [[0, 5], [5, frame_bytes - 1], [frame_bytes - 1, frame_bytes + 17],
                            [frame_bytes + 17, data.length]]) {
    hasher.take(data.subarray(from, to));
  }
  const { frames, whole, size } = hasher.result();
  assert.deepEqual(frames, [sha256(data.subarray(0, frame_bytes)),
                            sha256(data.subarray(frame_bytes, 2 * frame_bytes))],
                   'two whole frames; the part of a third has no digest');
  assert.equal(whole, sha256(data));
  assert.equal(size, data.length);
});
