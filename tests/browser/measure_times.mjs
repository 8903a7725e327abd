// What measure.mjs makes of the readings it takes: the seconds of one loop of 2000 frames.

export const frames = 2000;
export const triangles = 2000 * frames;

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};

// Native: from trivelox-verify's exit status and its JSON report, the median of its one-core rounds
// (triangles per second) as the seconds of the loop; a run that failed or did not pass gives none.
export function native_seconds(status, report, verify) {
  if (status !== 0 || report.verdict !== 'PASS') {
    throw new Error(`${verify} exited ${status}, verdict ${report.verdict}`);
  }
  return triangles / median(report.timing.one_core_rounds);
}

// Node: the milliseconds (performance.now()) at which the first progress dot, after frame 0, and
// the result line reached this process: frames 1 to 1999, scaled to the 2000 frames.
export const node_seconds = (first_dot, result) =>
  (result - first_dot) / 1000 * frames / (frames - 1);
