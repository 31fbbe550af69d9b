// A link to a count: ...#count=4194303 opens the page with that count typed
// at the prompt and Enter after it. The fragment is typed only when it is a
// plain count, what a terminal's line holds: printable characters (letters,
// marks, digits, punctuation, symbols, blanks), at most 4,095 of them.
// Anything else (a control character, an escape sequence, a second line, a
// percent-encoded one of these, more than a line holds) types nothing, and
// the page says why: a count is never cut short into another.
export const longest = 4095;
const key = '#count=';
const printable = /^[\p{L}\p{M}\p{N}\p{P}\p{S}\p{Zs}]*$/u;

// Why text cannot be a link's count, or null when it can.
function refusal(text) {
  if (text.trim() === '')
    return 'it is empty';
  if (!printable.test(text))
    return 'it holds a character that is not printable (a control character, an escape or a line end)';
  const length = [...text].length;
  if (length > longest)
    return `it is ${length.toLocaleString('en-US')} characters long, more than the ${longest.toLocaleString('en-US')} a line holds`;
  return null;
}

// What the fragment of the page's address asks (location.hash, with its #):
// { count } to type, { refused } with the reason to show, or null when
// it asks nothing.
export function fragmentCount(hash) {
  if (hash === '' || hash === '#')
    return null;
  if (!hash.startsWith(key))
    return { refused: `The address ends in something other than ${key} and a count, so nothing was typed.` };
  let text;
  try {
    text = decodeURIComponent(hash.slice(key.length));
  } catch {
    return { refused: 'The count in the address is not well percent-encoded, so nothing was typed.' };
  }
  const why = refusal(text);
  return why === null ? { count: text } : { refused: `The count in the address was not typed: ${why}.` };
}

// The link to the count a run read from line (the line the count was on,
// without its end), at the page's address: { href }, or { refused } with
// the reason there is none.
export function countLink(address, line) {
  const why = refusal(line);
  if (why !== null)
    return { refused: `There is no link to this count: ${why}.` };
  const url = new URL(address);
  url.hash = key.slice(1) + encodeURIComponent(line);
  return { href: url.href };
}
