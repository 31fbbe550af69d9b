// The link to a count (count_link.mjs): which fragments are typed, which
// are refused and why, and the link offered after a sum.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { countLink, fragmentCount, longest } from '../count_link.mjs';

test('a plain count in the fragment is typed as it stands', () => {
  const cases = [
    ['#count=4194303', '4194303'],
    ['#count=1e9', '1e9'],
    ['#count=%201.5', ' 1.5'],
    ['#count=abc', 'abc'],
    ['#count=%C3%A9', 'é'],
    [`#count=${'9'.repeat(longest)}`, '9'.repeat(longest)],
    // Characters, not UTF-16 units, are counted.
    [`#count=${encodeURIComponent('😀'.repeat(longest))}`, '😀'.repeat(longest)],
  ];
  for (const [hash, count] of cases)
    assert.deepEqual(fragmentCount(hash), { count }, hash.slice(0, 40));
});

test('no fragment asks for nothing', () => {
  assert.equal(fragmentCount(''), null);
  assert.equal(fragmentCount('#'), null);
});

test('any other fragment is refused whole, with the reason', () => {
  const cases = [
    ['#count=1%0A2', 'not printable'],
    ['#count=5%0D', 'not printable'],
    ['#count=%1B%5B31m5', 'not printable'],
    ['#count=5%03', 'not printable'],
    ['#count=5%09', 'not printable'],
    ['#count=5%7F', 'not printable'],
    ['#count=5%C2%9B', 'not printable'],
    ['#count=5%E2%80%A8', 'not printable'], // the line separator
    ['#count=5%E2%80%AE1', 'not printable'], // a right-to-left override
    [`#count=${'9'.repeat(longest + 1)}`, '4,096 characters long'],
    [`#count=${'9'.repeat(1 << 20)}`, '1,048,576 characters long'],
    ['#count=', 'empty'],
    ['#count=%20%20', 'empty'],
    ['#count=%E0%A4%A', 'not well percent-encoded'],
    ['#count=%', 'not well percent-encoded'],
    ['#sum=10', 'something other than #count='],
    ['#Count=10', 'something other than #count='],
  ];
  for (const [hash, reason] of cases) {
    const asked = fragmentCount(hash);
    assert.equal(asked.count, undefined, hash.slice(0, 40));
    assert.match(asked.refused, new RegExp(reason), hash.slice(0, 40));
  }
});

test('the link offered after a sum gives back the line the count was on', () => {
  for (const line of ['10', ' 1e9', '2.5 terms', 'é', '100%', '1#2', '9'.repeat(longest)]) {
    const { href } = countLink('http://127.0.0.1:8000/index.html?x=1#count=7', line);
    const url = new URL(href);
    assert.equal(url.origin + url.pathname + url.search, 'http://127.0.0.1:8000/index.html?x=1');
    assert.deepEqual(fragmentCount(url.hash), { count: line });
  }
});

test('no link to a line a link could not carry', () => {
  for (const [line, reason] of [['', 'empty'], ['9'.repeat(longest + 1), 'long'], ['1\x012', 'not printable']])
    assert.match(countLink('http://127.0.0.1:8000/', line).refused, new RegExp(`^There is no link to this count: .*${reason}`));
});
