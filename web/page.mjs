// The page: the program in an 80x25 xterm.js terminal, run once on load
// and again on "Run again", each run in a fresh instance of the module.
import { Terminal } from './xterm.mjs';
import createSeries from './series.js';
import { LineDiscipline } from './terminal.mjs';

const terminal = new Terminal({ cols: 80, rows: 25, convertEol: true });
terminal.open(document.getElementById('terminal'));
const tty = new LineDiscipline(terminal);
terminal.onData((data) => {
  if (running)
    tty.input(data);
});

const ended = document.getElementById('ended');
const again = document.getElementById('again');
let running = false;

// Standard output and standard error alike go to the terminal, which turns
// LF into CR LF as a terminal's output processing does.
const page = {
  write: (fd, bytes) => terminal.write(bytes),
  read: (size) => tty.read(size),
  raw: (on) => tty.raw(on),
  clear: () => terminal.write('\x1b[H\x1b[2J'),
};

async function run() {
  ended.hidden = true;
  again.hidden = true;
  tty.raw(false);
  running = true;
  terminal.focus();
  const series = await createSeries({ page });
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
}

again.addEventListener('click', run);
run();
