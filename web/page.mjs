// The page: the program in an 80x25 xterm.js terminal, run once on load
// and again on "Run again", each run in a fresh instance of the module.
import { Terminal } from './xterm.mjs';
import createSeries from './series.js';
import { LineDiscipline } from './terminal.mjs';
// The look inside the sum, once there is a sum: the load to the prompt does
// not wait for it.
let insideModule = null;
const loadInside = () => (insideModule ??= import('./inside.mjs'));

const loading = document.getElementById('loading');
const ended = document.getElementById('ended');
const again = document.getElementById('again');
const inside = document.getElementById('inside');

// screenReaderMode gives the rows to the accessibility tree and announces
// what the program writes in a live region.
const terminal = new Terminal({ cols: 80, rows: 25, convertEol: true, screenReaderMode: true });
terminal.open(document.getElementById('terminal'));
const tty = new LineDiscipline(terminal);
let running = false;
terminal.onData((data) => {
  if (running)
    tty.input(data);
});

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

// What the run has read before its key wait, for the look inside the sum,
// and the last line written, the sum's.
let countBytes = [];
let lastLine = '';
let runs = 0;
const decoder = new TextDecoder();

// Standard output and standard error alike go to the terminal, which turns
// LF into CR LF as a terminal's output processing does.
const page = {
  write: (fd, bytes) => {
    lastLine = (lastLine + decoder.decode(bytes)).split('\n').pop();
    terminal.write(bytes);
  },
  read: async (size) => {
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
      const printed = lastLine.slice(lastLine.lastIndexOf(' ') + 1);
      Promise.all([loadInside(), drawn()])
        .then(([{ showInside }]) => showInside(inside, bytes, printed, () => run !== runs));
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
  lastLine = '';
  if (insideModule)
    (await insideModule).clearInside(inside);
  ended.hidden = true;
  again.hidden = true;
  tty.raw(false);
  running = true;
  terminal.focus();
  const series = await createSeries({ page });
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
