// The geometry of a chart the page draws (an SVG of bars over a y axis from 0), read back from its
// elements' attributes and checked against the figures it shows: each y label at the height of its
// value, each bar standing on the x axis, as tall as its value on that scale and in the middle of
// its place, each x label under its bar, the axes' names centred on them (the y axis's turned to
// read upwards), the y axis reaching a tenth past the tallest bar (and its timer step), and with a
// timer step the shaded bands and dashed lines where that step puts them.
//
//   const chart = await page.value(chart_in('#cores-chart'));   // in a browser
//   const chart = read_chart(svg_element);                       // any tree of that shape
//   check_chart(chart, { count: 2, values: [19.8, 39.1], what: 'Every core' });
import assert from 'node:assert/strict';

// The chart's elements as data: `svg` is the chart's root, an element (or one of the same shape)
// whose children are its lines, texts and rectangles. Self-contained: it runs in the page too.
export function read_chart(svg) {
  const number = (e, name) => Number(e.getAttribute(name));
  const chart = { lines: [], texts: [], bars: [], bands: [] };
  for (const e of svg.children) {
    const kind = e.localName;
    const style = e.getAttribute('class');
    if (kind === 'line') {
      chart.lines.push({ step: style === 'step', x1: number(e, 'x1'), y1: number(e, 'y1'), x2: number(e, 'x2'),
                         y2: number(e, 'y2') });
    } else if (kind === 'text') {
      chart.texts.push({ text: e.textContent, x: number(e, 'x'), y: number(e, 'y'),
                         anchor: e.getAttribute('text-anchor'), transform: e.getAttribute('transform') });
    } else if (kind === 'rect') {
      (style === 'bar' ? chart.bars : chart.bands).push({
        x: number(e, 'x'), y: number(e, 'y'), width: number(e, 'width'), height: number(e, 'height'),
        value: Number(e.getAttribute('data-value')) });
    }
  }
  return chart;
}

// An expression that reads, in the page, the chart inside the element `selector` (null if none).
export const chart_in = (selector) =>
  `((read) => { const svg = document.querySelector(${JSON.stringify(selector)} + ' svg'); ` +
  `return svg && read(svg); })(${read_chart})`;

// Half the last place of a label's digits: what its rounding may hide. A whole number of more than
// three digits is three significant ones (1230 is 1.23 thousand).
function half_unit(text) {
  const [mantissa, exponent = '0'] = text.split('e');
  const [whole, decimals = ''] = mantissa.replace('-', '').split('.');
  const dropped = decimals === '' ? Math.max(0, whole.length - 3) : -decimals.length;
  return 0.5 * 10 ** (Number(exponent) + dropped);
}

// `count` bars, the x labels under `x_ticks` (every bar otherwise); with a `step` > 0 (known to
// within `step_half`) each bar is a whole number of steps with a band of one step either side;
// `values`, when given, are the figures the bars stand for, each within `within` of its bar's
// value (without a step; half a step with one), an entry left undefined unknown.
export function check_chart(chart, { count, step = 0, step_half = 0, values, within = 0, x_ticks,
                                     what = 'the chart' }) {
  const close = (actual, expected, tolerance, message) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${message}: ${actual}, not ${expected} ± ${tolerance}`);
  assert.ok(chart, `${what}: no chart drawn`);
  const axes = chart.lines.filter((l) => !l.step);
  const x_axis = axes.find((l) => l.y1 === l.y2);
  const y_axis = axes.find((l) => l.x1 === l.x2);
  assert.ok(axes.length === 2 && x_axis && y_axis, `${what}: an x axis and a y axis`);
  assert.deepEqual([y_axis.x1, y_axis.y1], [x_axis.x1, x_axis.y1], `${what}: the axes meet at the origin`);
  const [left, right, base, top] = [x_axis.x1, x_axis.x2, x_axis.y1, y_axis.y2];
  assert.ok(left < right && top < base, `${what}: the x axis to the right, the y axis up`);

  // The y labels, each drawn 4 units under the height it marks; the highest gives the scale.
  const ticks = chart.texts.filter((t) => t.anchor === 'end').map((t) => ({
    text: t.text, value: Number(t.text), at: t.y - 4, half: half_unit(t.text) }));
  assert.ok(ticks.length >= 2 && ticks.every((t) => Number.isFinite(t.value)),
            `${what}: y labels that are numbers: ${ticks.map((t) => t.text)}`);
  const zero = ticks.find((t) => t.value === 0);
  assert.ok(zero, `${what}: a y label 0`);
  close(zero.at, base, 1e-9, 'the y label 0 at the x axis');
  const highest = ticks.reduce((a, b) => (b.value > a.value ? b : a));
  const per_value = (base - highest.at) / highest.value;  // units of height per unit of value
  const slack = highest.half / (highest.value - highest.half);  // the scale's relative uncertainty
  const value_at = (y) => (base - y) / per_value;
  const steps_in = (v) => (step > 0 ? Math.round(v / step) : 0);
  const whole_steps = (v, message) =>
    close(v / step, steps_in(v), (v * slack + steps_in(v) * step_half) / step + 1e-9, message);
  for (const t of ticks) {
    close(value_at(t.at), t.value, t.value * slack + t.half + 1e-9, `the y label ${t.text} at its height`);
  }

  // The bars: in order, each in the middle of an equal share of the x axis, the same width with a
  // gap between, standing on the axis, as tall as its value.
  assert.equal(chart.bars.length, count, `${what}: bars`);
  const place = (right - left) / count;
  chart.bars.forEach((b, i) => {
    const bar = `bar ${i + 1}`;
    close(b.y + b.height, base, 1e-9, `${bar} stands on the x axis`);
    close(b.x + b.width / 2, left + (i + 0.5) * place, 1e-9, `${bar} in the middle of its place`);
    close(b.width, chart.bars[0].width, 1e-9, `${bar} as wide as the first`);
    assert.ok(b.width >= place / 2 && b.width < place, `${what}: ${bar} fills half its place or more, not all`);
    assert.ok(b.height >= 0 && Number.isFinite(b.value) && b.value >= 0, `${what}: ${bar}: ${JSON.stringify(b)}`);
    close(value_at(b.y), b.value, b.value * slack + 1e-9, `${bar}'s height on the y labels' scale`);
    if (step > 0) {
      whole_steps(b.value, `${bar} a whole number of steps`);
    }
    if (values?.[i] !== undefined) {
      close(b.value, values[i], step > 0 ? step / 2 + step_half + 1e-9 : within + Math.abs(values[i]) * 1e-12,
            `${bar}'s value`);
    }
  });

  // Headroom: the y axis goes a tenth past the tallest bar, and past its step.
  const tallest = Math.max(...chart.bars.map((b) => b.value));
  if (tallest > 0) {
    const reach = (tallest + step) * 1.1;
    close(value_at(top), reach, reach * slack + 1.1 * step_half + 1e-9, `the y axis's top, a tenth past the tallest bar (${tallest}) and its step`);
  }

  const labels = chart.texts.filter((t) => t.anchor === 'middle' && /^[0-9]+$/.test(t.text) && t.y > base);
  assert.deepEqual(labels.map((t) => Number(t.text)), x_ticks ?? chart.bars.map((_, i) => i + 1), `${what}: x labels`);
  for (const t of labels) {
    close(t.x, left + (Number(t.text) - 0.5) * place, 1e-9, `the x label ${t.text} under its bar`);
  }

  // The axes' names: the x axis's centred under it, below its labels; the y axis's left of it,
  // centred on its height and turned a quarter about its own place to the left, to read upwards.
  const turned = chart.texts.filter((t) => t.transform);
  const under = chart.texts.filter((t) => t.anchor === 'middle' && !t.transform && !labels.includes(t));
  assert.equal(under.length, 1, `${what}: one name under the x axis`);
  close(under[0].x, (left + right) / 2, 1e-9, "the x axis's name centred under it");
  assert.ok(labels.every((t) => under[0].y > t.y), `${what}: the x axis's name below its labels`);
  assert.equal(turned.length, 1, `${what}: one name turned, the y axis's`);
  const [, ...rotation] = /^rotate\((\S+) (\S+) (\S+)\)$/.exec(turned[0].transform) ?? [];
  assert.deepEqual(rotation.map(Number), [-90, turned[0].x, turned[0].y],
                   `${what}: the y axis's name turned a quarter to the left about its place`);
  close(turned[0].y, (top + base) / 2, 1e-9, "the y axis's name centred on its height");
  assert.ok(turned[0].x < left, `${what}: the y axis's name left of it`);

  // A band over each bar, its value one step either side (not under 0), and dashed lines across
  // at whole steps.
  assert.equal(chart.bands.length, step > 0 ? count : 0, `${what}: bands`);
  chart.bands.forEach((band, i) => {
    const v = chart.bars[i].value;
    close(band.x, left + i * place, 1e-9, `band ${i + 1} over its bar's place`);
    close(band.width, place, 1e-9, `band ${i + 1} as wide as its place`);
    close(value_at(band.y), v + step, (v + step) * slack + step_half + 1e-9, `band ${i + 1}'s top a step above its bar`);
    close(value_at(band.y + band.height), Math.max(v - step, 0), v * slack + step_half + 1e-9,
          `band ${i + 1}'s bottom a step below its bar`);
  });
  const steps = chart.lines.filter((l) => l.step);
  assert.equal(steps.length > 0, step > 0, `${what}: dashed lines exactly with a step`);
  for (const l of steps) {
    assert.deepEqual([l.x1, l.x2, l.y2], [left, right, l.y1], `${what}: a dashed line across the chart`);
    whole_steps(value_at(l.y1), 'a dashed line at a whole step');
    assert.ok(l.y1 >= top && l.y1 < base, `${what}: a dashed line inside the chart`);
  }
}
