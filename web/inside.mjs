// Inside the sum: once the program has shown it, the partial sums S_k for
// k = 1 .. n as the program computed them, against the exact ones
// (sums.mjs), and the printed sum as the float it is.
//
// The program's values come from its own summation, through the module's
// entries beside main (partial_sums.cpp) in an instance of their own: the
// running one is waiting in its read.
import createSeries from './series.js';
import { exactDecimal, exactSums, floatOf, grouped, hex, passedMarks, sampled, words } from './sums.mjs';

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

// The sampled ks up to passes (at least one), the program's sums there
// and the exact ones.
async function sample(passes, terms) {
  sampler ??= createSeries({});
  const ks = sampled(passes);
  const bits = programSums(await sampler, ks);
  const exact = exactSums(ks, terms);
  const program = Array.from(bits, floatOf);
  return { ks, bits, exact, program, differences: program.map((value, i) => value - exact.values[i]) };
}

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

const line = (label, stroke, dash) => ({ label, stroke, dash, width: 1.5, spanGaps: true, points: { show: false } });
const kAxis = { label: 'k, the number of terms' };
// The values at odd k, or at even k, the others left out.
const parity = (ks, values, odd) => Array.from(values, (value, i) => ((ks[i] % 2 === 1) === odd ? value : null));

// The partial sums, the program's and the exact ones, odd and even k apart.
function sumsPlot(uPlot, { ks, exact, program }, x, passed, width, into) {
  return new uPlot({
    width, height: Math.round(width * 0.45), scales: { x }, axes: [kAxis, { size: 60 }],
    series: [{ label: 'k' },
      line('program, odd k', '#c00'), line('program, even k', '#06c'),
      line('exact, odd k', '#000', [6, 4]), line('exact, even k', '#777', [6, 4])],
    hooks: { draw: [drawMarks(passed)] },
  }, [[...ks], parity(ks, program, true), parity(ks, program, false),
    parity(ks, exact.values, true), parity(ks, exact.values, false)], into);
}

// The difference on an asinh scale, linear within 1e-8: both the roundings
// (1e-7) and a dropped term (3/4) read well.
function differencePlot(uPlot, { ks, differences }, x, passed, width, into) {
  const small = {
    size: 60,
    splits: () => [-1, -1e-3, -1e-6, 0, 1e-6, 1e-3, 1],
    filter: (u, splits) => splits,
    values: (u, splits) => splits.map((v) => (Math.abs(v) === 1 || v === 0 ? String(v) : v.toExponential(0))),
  };
  return new uPlot({
    width, height: Math.round(width * 0.3), scales: { x, y: { distr: 4, asinh: 1e-8, range: [-1, 1] } },
    axes: [kAxis, small],
    series: [{ label: 'k' }, line('program − exact, odd k', '#c00'), line('program − exact, even k', '#06c')],
    hooks: { draw: [drawMarks(passed)] },
  }, [[...ks], parity(ks, differences, true), parity(ks, differences, false)], into);
}

// The printed sum as a float, its bits, and the exact sum of its terms.
function showFloat(part, printed, terms, data) {
  const sumBits = data ? data.bits[data.bits.length - 1] : 0;
  part('value').textContent = exactDecimal(sumBits);
  part('bits').textContent = hex(sumBits);
  part('printed').textContent = printed;
  part('terms').textContent = grouped(terms);
  part('exact').textContent = data ? `${data.exact.total.toPrecision(13)}…` : '0';
}

// The plots of two or more partial sums, the marks passed, and the words.
function showPlots(section, part, uPlot, data, passes) {
  const passed = passedMarks(passes);
  part('marks').replaceChildren(...passed.map(([, text]) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
  part('marks').hidden = passed.length === 0;
  const width = Math.min(part('plots').clientWidth, 800);
  const x = { time: false, distr: 3, range: [1, passes] };
  part('sums').replaceChildren();
  part('difference').replaceChildren();
  section.plots = [sumsPlot(uPlot, data, x, passed, width, part('sums')),
    differencePlot(uPlot, data, x, passed, width, part('difference'))];
  part('words').textContent = words(data.ks, data.differences, data.exact.limits, passes);
}

// The look inside the sum just shown, in section, for a run of count terms
// (the count as the program read it) and passes of its loop: the plots
// from two passes on, the texts for every count. done() tells whether the
// page has moved on meanwhile.
export async function showInside(section, { count, passes, printed }, done) {
  const terms = count >= 1 ? Math.floor(count) : 0;
  const data = passes > 0 ? await sample(passes, terms) : null;
  const plotted = passes > 1;
  const uPlot = plotted ? await loadLibrary() : null;
  if (done())
    return;
  const part = (name) => section.querySelector(`[data-part=${name}]`);
  showFloat(part, printed, terms, data);
  part('plots').hidden = !plotted;
  section.hidden = false;
  // The points as the program gave them, for a reader of the page's data
  // (its tests).
  section.samples = { ks: [...(data?.ks ?? [])], bits: [...(data?.bits ?? [])] };
  if (plotted)
    showPlots(section, part, uPlot, data, passes);
}

// Run again: the section goes, and its plots with it.
export function clearInside(section) {
  section.hidden = true;
  for (const plot of section.plots ?? [])
    plot.destroy();
  section.plots = [];
  section.samples = null;
}
