// Inside the sum: once the program has shown it, the partial sums S_k for
// k = 1 .. n as the program computed them, against the exact ones, and the
// printed sum as the float it is.
//
// The program's values come from its own summation, through the module's
// entries beside main (partial_sums.cpp) in an instance of their own: the
// running one is waiting in its read. The exact ones are in double, the
// terms taken in pairs, t(2m-1) - t(2m) = -19/((8m+1)(8m+5)), with a
// compensated sum, so that they are good to about 1e-16.
import createSeries from './series.js';

// Where single precision changes the sum, in passes of the counter loop.
export const marks = [
  [4194303, 'from 4,194,303 terms the denominators 4k + 5 are rounded to single precision'],
  [5592408, 'from 5,592,408 terms some terms are dropped: 3k − 1 rounds up past its bound'],
  [16777214, 'from 16,777,214 terms on the sum no longer changes'],
];
const pointsPerLine = 1500;
const departed = 1e-3;

let sampler = null;
let library = null;

// uPlot and its style, on the first plot only: the page's load does not wait
// for them.
function loadLibrary() {
  library ??= new Promise((resolve, reject) => {
    const style = document.createElement('link');
    style.rel = 'stylesheet';
    style.href = 'uPlot.min.css';
    document.head.append(style);
    const script = document.createElement('script');
    script.src = 'uPlot.iife.min.js';
    script.onload = () => resolve(window.uPlot);
    script.onerror = reject;
    document.head.append(script);
  });
  return library;
}

// The ks of the plot: log-spaced with each one's neighbour, so that both
// lines have points, and the marks with theirs.
function sampled(passes) {
  const ks = new Set([passes, Math.max(1, passes - 1)]);
  for (let i = 0; i <= pointsPerLine; i++) {
    const k = Math.round(Math.exp((Math.log(passes) * i) / pointsPerLine));
    ks.add(k).add(Math.min(k + 1, passes));
  }
  for (const [mark] of marks)
    for (const k of [mark - 1, mark, mark + 1])
      if (k <= passes)
        ks.add(k);
  return Uint32Array.from([...ks].sort((a, b) => a - b));
}

// The program's S_k at the ascending ks, as bits.
function programSums(module, ks) {
  const pointer = module._malloc(ks.length * 4);
  try {
    module.HEAPU32.set(ks, pointer / 4);
    module._series_partial_sums(pointer, ks.length);
    return module.HEAPU32.slice(pointer / 4, pointer / 4 + ks.length);
  } finally {
    module._free(pointer);
  }
}

// The exact S_k at the ascending ks, the exact sum of the first terms
// terms, and the two values the partial sums of odd and of even k tend to.
// Past the last pair summed, the pairs from a + 1 to b add up to
// -19/64 (1/(a + 7/8) - 1/(b + 7/8)) to within 1/a^3, so the pairs are
// summed far enough for that to lie below a double's precision.
function exactSums(ks, terms) {
  const values = new Float64Array(ks.length);
  const odd = (m) => (6 * m + 2) / (8 * m + 9);
  const half = Math.floor(terms / 2);
  const pairs = Math.max(Math.floor(ks[ks.length - 1] / 2), 1 << 17);
  const tail = (a, b) => (19 / 64) * (1 / (a + 7 / 8) - 1 / (b + 7 / 8));
  let sum = 0;
  let compensation = 0;
  let total = null;
  let i = 0;
  for (let m = 0; ; m++) {
    const even = sum + compensation; // the first 2m terms
    for (; i < ks.length && ks[i] <= 2 * m + 1; i++)
      values[i] = ks[i] === 2 * m ? even : even + odd(m);
    if (m === half)
      total = terms % 2 === 0 ? even : even + odd(m);
    if (m === pairs)
      break;
    const t = -19 / ((8 * m + 9) * (8 * m + 13));
    const next = sum + t;
    compensation += Math.abs(sum) >= Math.abs(t) ? sum - next + t : t - next + sum;
    sum = next;
  }
  const even = sum + compensation;
  total ??= even - tail(pairs, half) + (terms % 2 === 0 ? 0 : odd(half));
  const limit = even - tail(pairs, Infinity);
  return { values, total, limits: { odd: limit + 3 / 4, even: limit } };
}

const view = new DataView(new ArrayBuffer(4));
const floatOf = (bits) => {
  view.setUint32(0, bits);
  return view.getFloat32(0);
};

// A finite float's exact decimal value.
export function exactDecimal(bits) {
  const sign = bits >>> 31 ? '-' : '';
  const exponent = (bits >>> 23) & 0xff;
  const fraction = bits & 0x7fffff;
  const significand = BigInt(exponent === 0 ? fraction : fraction | 0x800000);
  const scale = (exponent === 0 ? 1 : exponent) - 150;
  if (significand === 0n)
    return `${sign}0`;
  if (scale >= 0)
    return sign + (significand << BigInt(scale)).toString();
  const places = -scale;
  const digits = (significand * 5n ** BigInt(places)).toString().padStart(places + 1, '0');
  const point = digits.length - places;
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`.replace(/\.?0+$/, '');
}

const hex = (bits) => `0x${bits.toString(16).toUpperCase().padStart(8, '0')}`;
const grouped = (k) => k.toLocaleString('en-US');
const short = (x) => x.toPrecision(7);

// Draws the marks the run passed as dashed lines, numbered as their list.
function drawMarks(passed) {
  return (u) => {
    const { ctx } = u;
    const { top, height } = u.bbox;
    ctx.save();
    ctx.strokeStyle = '#555';
    ctx.fillStyle = '#000';
    ctx.setLineDash([4, 4]);
    ctx.font = `${Math.round(12 * devicePixelRatio)}px sans-serif`;
    passed.forEach(([k], i) => {
      const x = u.valToPos(k, 'x', true);
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, top + height);
      ctx.stroke();
      ctx.fillText(String(i + 1), x - 10 * devicePixelRatio, top + 14 * (i + 1) * devicePixelRatio);
    });
    ctx.restore();
  };
}

// The plots and the texts of the sum just shown, in section: the plots from
// two passes on, the texts for every count. done() tells whether the page
// has moved on meanwhile.
export async function showInside(section, bytes, printed, done) {
  if (sampler === null)
    sampler = createSeries({});
  const module = await sampler;
  const pointer = module._malloc(Math.max(bytes.length, 1));
  module.HEAPU8.set(bytes, pointer);
  const count = module._series_count(pointer, bytes.length);
  module._free(pointer);
  const passes = module._series_passes(count);
  const terms = count >= 1 ? Math.floor(count) : 0;

  const ks = passes > 0 ? sampled(passes) : new Uint32Array(0);
  const bits = passes > 0 ? programSums(module, ks) : new Uint32Array(0);
  const exact = passes > 0 ? exactSums(ks, terms) : null;
  const sumBits = passes > 0 ? bits[bits.length - 1] : 0;
  const uPlot = passes > 1 ? await loadLibrary() : null;
  if (done())
    return;

  const part = (name) => section.querySelector(`[data-part=${name}]`);
  part('value').textContent = exactDecimal(sumBits);
  part('bits').textContent = hex(sumBits);
  part('printed').textContent = printed;
  part('terms').textContent = grouped(terms);
  part('exact').textContent = exact ? `${exact.total.toPrecision(13)}…` : '0';
  const plotted = passes > 1;
  part('plots').hidden = !plotted;
  section.hidden = false;
  // The points as the program gave them, for a reader of the page's data
  // (its tests).
  section.samples = { ks: [...ks], bits: [...bits] };
  if (!plotted)
    return;

  const passed = marks.filter(([k]) => k <= passes);
  part('marks').replaceChildren(...passed.map(([, text]) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
  part('marks').hidden = passed.length === 0;

  const program = Array.from(bits, floatOf);
  const differences = program.map((value, i) => value - exact.values[i]);
  const parity = (values, odd) => Array.from(values, (value, i) => ((ks[i] % 2 === 1) === odd ? value : null));
  const width = Math.min(part('plots').clientWidth, 800);
  const x = { time: false, distr: 3, range: [1, passes] };
  const line = (label, stroke, dash) => ({ label, stroke, dash, width: 1.5, spanGaps: true, points: { show: false } });
  const axes = [{ label: 'k, the number of terms' }, { size: 60 }];
  // The difference on an asinh scale, linear within 1e-8: both the
  // roundings (1e-7) and a dropped term (3/4) read well.
  const small = {
    size: 60,
    splits: () => [-1, -1e-3, -1e-6, 0, 1e-6, 1e-3, 1],
    filter: (u, splits) => splits,
    values: (u, splits) => splits.map((v) => (Math.abs(v) === 1 || v === 0 ? String(v) : v.toExponential(0))),
  };
  part('sums').replaceChildren();
  part('difference').replaceChildren();
  section.plots = [
    new uPlot({
      width, height: Math.round(width * 0.45), scales: { x }, axes,
      series: [{ label: 'k' },
        line('program, odd k', '#c00'), line('program, even k', '#06c'),
        line('exact, odd k', '#000', [6, 4]), line('exact, even k', '#777', [6, 4])],
      hooks: { draw: [drawMarks(passed)] },
    }, [[...ks], parity(program, true), parity(program, false), parity(exact.values, true), parity(exact.values, false)],
    part('sums')),
    new uPlot({
      width, height: Math.round(width * 0.3), scales: { x, y: { distr: 4, asinh: 1e-8, range: [-1, 1] } }, axes: [axes[0], small],
      series: [{ label: 'k' }, line('program − exact, odd k', '#c00'), line('program − exact, even k', '#06c')],
      hooks: { draw: [drawMarks(passed)] },
    }, [[...ks], parity(differences, true), parity(differences, false)], part('difference')),
  ];

  // In words: where the two lines settle, and where the program departs.
  const first = differences.findIndex((d) => Math.abs(d) > departed);
  const within = (to) => Math.max(0, ...differences.slice(0, to).map(Math.abs));
  const words = [`The exact partial sums settle on two values, ${short(exact.limits.odd)} for odd k and ${short(exact.limits.even)} for even k, 3/4 apart.`];
  if (first < 0) {
    words.push(`The program's partial sums stay within ${within(ks.length).toExponential(1)} of the exact ones up to ${grouped(passes)} terms.`);
  } else {
    words.push(`The program's partial sums stay within ${within(first).toExponential(1)} of the exact ones up to ${grouped(ks[first - 1])} terms; from ${grouped(ks[first])} terms they depart, by as much as ${short(Math.max(...differences.slice(first).map(Math.abs)))}.`);
  }
  words.push(`The printed sum differs from the exact sum of ${grouped(passes)} terms by ${differences[differences.length - 1].toExponential(2)}.`);
  part('words').textContent = words.join(' ');
}

// Run again: the section goes, and its plots with it.
export function clearInside(section) {
  section.hidden = true;
  for (const plot of section.plots ?? [])
    plot.destroy();
  section.plots = [];
  section.samples = null;
}
