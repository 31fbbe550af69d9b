// The page: the program in an 80x25 xterm.js terminal, run once on load
// and again on "Run again", each run in a fresh instance of the module.
import { Terminal } from './xterm.mjs';
import createSeries from './series.js';
import { LineDiscipline, TextWithoutKeys } from './terminal.mjs';
import { countLink, fragmentCount } from './count_link.mjs';
// The look inside the sum, once there is a sum: the load to the prompt does
// not wait for it.
let insideModule = null;
const loadInside = () => (insideModule ??= import('./inside.mjs'));

const loading = document.getElementById('loading');
const ended = document.getElementById('ended');
const again = document.getElementById('again');
const inside = document.getElementById('inside');
const share = document.getElementById('share');
const fragment = document.getElementById('fragment');

// screenReaderMode gives the rows to the accessibility tree and announces
// what the program writes in a live region.
const terminal = new Terminal({ cols: 80, rows: 25, convertEol: true, screenReaderMode: true });
terminal.open(document.getElementById('terminal'));
// The terminal, for a reader of the page's screen (its tests): xterm.js's
// own interface, terminal.buffer.active.
document.getElementById('terminal').terminal = terminal;
const tty = new LineDiscipline();
terminal.loadAddon(tty);
terminal.loadAddon(new TextWithoutKeys());
let running = false;

// A count in the address (#count=...) is typed at the first run's prompt,
// with Enter, when it is a plain count; otherwise the page says why.
const asked = fragmentCount(location.hash);
let typeAhead = asked?.count;
if (asked?.refused) {
  fragment.textContent = asked.refused;
  fragment.hidden = false;
}
// A link to another count, followed from the page, opens the page anew.
addEventListener('hashchange', () => location.reload());

// The clipboard keys of the terminals people use in a browser: Ctrl+V (or
// Cmd+V) pastes; Ctrl+C (or Cmd+C) copies a selection and, without one,
// stays the program's. Both are left to the browser's own paste and copy,
// which xterm.js takes from there.
terminal.attachCustomKeyEventHandler((event) => {
  // Once the program has ended no key is the terminal's: Tab leaves it.
  if (!running)
    return false;
  if (event.type !== 'keydown' || !(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey)
    return true;
  if (event.code === 'KeyV')
    return false;
  return !(event.code === 'KeyC' && terminal.hasSelection());
});
// Once copied (after xterm.js's own handler has taken it) the selection
// goes, so that the next Ctrl+C is the interrupt again.
terminal.element.addEventListener('copy', () => terminal.clearSelection());

// What the run has read before its key wait and what it has written, for
// the look inside the sum and the link to the count.
let countBytes = [];
let output = '';
let series = null;
let runs = 0;
const decoder = new TextDecoder();
const label = 'Sum of the series: ';

// The sum as the program printed it: the rest of the line its label begins.
const printedSum = () => output.split('\n').findLast((line) => line.startsWith(label))?.slice(label.length) ?? '';

// The count as the program read it from the bytes it read, and the passes
// of its loop, from the running instance, which has just read them.
function countRead(bytes) {
  const pointer = series._malloc(Math.max(bytes.length, 1));
  series.HEAPU8.set(bytes, pointer);
  const count = series._series_count(pointer, bytes.length);
  series._free(pointer);
  return { count, passes: series._series_passes(count) };
}

// The link to the count just summed, or why there is none. The count was
// on the last line read: the reader skips blank lines before it.
function offerLink(bytes) {
  const line = decoder.decode(bytes).replace(/\n$/, '').split('\n').pop();
  const { href, refused } = countLink(location.href, line);
  const link = share.querySelector('a');
  link.hidden = !href;
  link.href = href ?? '';
  link.textContent = href ?? '';
  share.querySelector('span').textContent = href ? 'A link to this count: ' : refused;
  share.hidden = false;
}

// Standard output and standard error alike go to the terminal, which turns
// LF into CR LF as a terminal's output processing does.
const page = {
  write: (fd, bytes) => {
    output += decoder.decode(bytes);
    terminal.write(bytes);
  },
  read: async (size) => {
    // The address's count, as typed once the program asks for it.
    if (typeAhead !== undefined)
      tty.input(`${typeAhead}\r`);
    typeAhead = undefined;
    const bytes = await tty.read(size);
    countBytes.push(bytes);
    return bytes;
  },
  raw: (on) => {
    tty.raw(on);
    // The key wait begins once the sum is shown.
    if (on) {
      const run = runs;
      const bytes = joined(countBytes);
      const sum = { ...countRead(bytes), printed: printedSum() };
      offerLink(bytes);
      Promise.all([loadInside(), drawn()])
        .then(([{ showInside }]) => showInside(inside, sum, () => run !== runs));
    }
  },
  clear: () => terminal.write('\x1b[H\x1b[2J'),
};

// Once the terminal has drawn what it was given: its writes parsed, then the
// frame it draws them in, so that the sum shows before the work inside it.
const drawn = () => new Promise((resolve) =>
  terminal.write('', () => requestAnimationFrame(() => setTimeout(resolve))));

const joined = (chunks) => {
  const all = new Uint8Array(chunks.reduce((size, chunk) => size + chunk.length, 0));
  chunks.reduce((at, chunk) => (all.set(chunk, at), at + chunk.length), 0);
  return all;
};

async function run() {
  runs++;
  countBytes = [];
  output = '';
  if (insideModule)
    (await insideModule).clearInside(inside);
  ended.hidden = true;
  again.hidden = true;
  share.hidden = true;
  tty.start();
  running = true;
  terminal.focus();
  series = await createSeries({ page });
  loading.hidden = true;
  // Ctrl-C at the count ends the run as SIGINT's default action would; the
  // instance, left waiting, is dropped.
  const interrupted = new Promise((resolve) => { tty.onInterrupt = () => resolve(128 + 2); });
  let status;
  try {
    status = await Promise.race([series.ccall('main', 'number', [], [], { async: true }), interrupted]);
  } catch (e) {
    // The fatal path's exit, or an abort, which leaves no status.
    if (e.name !== 'ExitStatus')
      throw e;
    status = e.status;
  } finally {
    running = false;
    tty.stop();
  }
  ended.textContent = `The program ended with exit status ${status}.`;
  ended.hidden = false;
  again.hidden = false;
  // The keys are no longer the program's: the keyboard goes on to the
  // button, and the end comes into view on a small screen.
  again.focus({ preventScroll: true });
  document.getElementById('end').scrollIntoView({ block: 'nearest' });
}

again.addEventListener('click', run);
// Where the page says it cannot run the program, it does not try.
if (!loading.classList.contains('notice'))
  run();

// Once loaded, the site's files are kept for the next visit, offline too
// (service_worker.js), after the page's own load.
if ('serviceWorker' in navigator)
  addEventListener('load', () => navigator.serviceWorker.register('service_worker.js'));
