// The look inside the sum's arithmetic (sums.mjs) against the native
// program's code (native_sums, SERIES_NATIVE_SUMS): the exact sums another
// way (to the 13 digits it prints), the floats' exact values; and the
// sampled ks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { exactDecimal, exactSums, marks, passedMarks, sampled } from '../sums.mjs';

const counts = ['1', '2', '3', '10', '1000', '4194303', '5592408', '16777214', '100000000'];
const native = new Map(execFileSync(process.env.SERIES_NATIVE_SUMS, counts, { encoding: 'utf8' })
  .trim().split('\n').map((line) => {
    const [count, passes, bits, value, exact] = line.split(' ');
    return [count, { passes: Number(passes), bits: Number(bits), value, exact }];
  }));

test('the exact sum of the first terms, to 13 digits, as the native long double one', () => {
  for (const count of counts) {
    const { exact } = native.get(count);
    if (exact === '-')
      continue;
    const terms = Number(count);
    assert.equal(Number(exactSums(sampled(Math.min(terms, 16777214)), terms).total.toPrecision(13)), Number(exact), count);
  }
});

test('the exact partial sums at the ks are the exact sums of that many terms', () => {
  const ks = Uint32Array.from([1, 2, 3, 10, 1000]);
  const { values } = exactSums(ks, 1000);
  ks.forEach((k, i) => assert.equal(Number(values[i].toPrecision(13)), Number(native.get(String(k)).exact), `S_${k}`));
});

test("a float's exact decimal value", () => {
  for (const count of counts)
    assert.equal(exactDecimal(native.get(count).bits), native.get(count).value, count);
  assert.equal(exactDecimal(0x80000000), '-0');
  assert.equal(exactDecimal(0x00000001), `0.${'0'.repeat(44)}1401298464324817070923729583289916131280261941876515771757068283889791082685860601486638188362121582031250`.replace(/0+$/, ''));
  assert.equal(exactDecimal(0x7f7fffff), '340282346638528859811704183484516925440');
});

test('the sampled ks: ascending, from 1 to the passes, the marks and their neighbours, at most 3,000 of a parity', () => {
  for (const passes of [1, 2, 3, 10, 4194303, 16777214]) {
    const ks = [...sampled(passes)];
    assert.equal(ks[0], 1);
    assert.equal(ks.at(-1), passes);
    assert.ok(ks.every((k, i) => i === 0 || k > ks[i - 1]));
    for (const [mark] of marks)
      for (const k of [mark - 1, mark, mark + 1].filter((k) => k <= passes))
        assert.ok(ks.includes(k), `${k} of ${passes}`);
    const odd = ks.filter((k) => k % 2 === 1).length;
    assert.ok(Math.max(odd, ks.length - odd) <= 3000);
  }
});

test('the marks a run passes', () => {
  assert.deepEqual(passedMarks(4194302), []);
  assert.deepEqual(passedMarks(4194303).map(([k]) => k), [4194303]);
  assert.deepEqual(passedMarks(16777214).map(([k]) => k), [4194303, 5592408, 16777214]);
});
