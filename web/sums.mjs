// The arithmetic and the words of the look inside the sum (inside.mjs),
// with no page: the ks sampled, the exact partial sums, a float's exact
// decimal value, the marks where single precision changes the sum, and
// what the plot says in words.
//
// The exact sums are in double, the terms taken in pairs,
// t(2m-1) - t(2m) = -19/((8m+1)(8m+5)), with a compensated sum, so that
// they are good to about 1e-16.

// Where single precision changes the sum, in passes of the counter loop.
export const marks = [
  [4194303, 'from 4,194,303 terms the denominators 4k + 5 are rounded to single precision'],
  [5592408, 'from 5,592,408 terms some terms are dropped: 3k − 1 rounds up past its bound'],
  [16777214, 'from 16,777,214 terms on the sum no longer changes'],
];
const pointsPerLine = 1500;
const departed = 1e-3;

// The ks of the plot: log-spaced with each one's neighbour, so that both
// lines have points, and the marks with theirs.
export function sampled(passes) {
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

// The exact S_k at the ascending ks, the exact sum of the first terms
// terms, and the two values the partial sums of odd and of even k tend to.
// Past the last pair summed, the pairs from a + 1 to b add up to
// -19/64 (1/(a + 7/8) - 1/(b + 7/8)) to within 1/a^3, so the pairs are
// summed far enough for that to lie below a double's precision.
export function exactSums(ks, terms) {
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
export const floatOf = (bits) => {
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

export const hex = (bits) => `0x${bits.toString(16).toUpperCase().padStart(8, '0')}`;
export const grouped = (k) => k.toLocaleString('en-US');
const short = (x) => x.toPrecision(7);

// The marks a run of that many passes went past, with their words.
export const passedMarks = (passes) => marks.filter(([k]) => k <= passes);

// The plot in words: where the exact partial sums settle, and where the
// program's (differences, at the ascending ks, up to passes) depart.
export function words(ks, differences, limits, passes) {
  const first = differences.findIndex((d) => Math.abs(d) > departed);
  const within = (to) => Math.max(0, ...differences.slice(0, to).map(Math.abs));
  const said = [`The exact partial sums settle on two values, ${short(limits.odd)} for odd k and ${short(limits.even)} for even k, 3/4 apart.`];
  if (first < 0) {
    said.push(`The program's partial sums stay within ${within(ks.length).toExponential(1)} of the exact ones up to ${grouped(passes)} terms.`);
  } else {
    said.push(`The program's partial sums stay within ${within(first).toExponential(1)} of the exact ones up to ${grouped(ks[first - 1])} terms; from ${grouped(ks[first])} terms they depart, by as much as ${short(Math.max(...differences.slice(first).map(Math.abs)))}.`);
  }
  said.push(`The printed sum differs from the exact sum of ${grouped(passes)} terms by ${differences[differences.length - 1].toExponential(2)}.`);
  return said.join(' ');
}
