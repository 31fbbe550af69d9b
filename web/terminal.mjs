// The page's terminal device between xterm.js and the program: what a
// terminal driver does in line mode and in the raw mode of the key wait,
// with the program's reads waiting on it.
//
// In line mode each character typed or pasted is echoed and edited into the
// line; Enter (CR) ends it as LF and makes it readable, and a read takes at
// most one line. Ctrl-D hands over the line so far, unechoed and without a
// line end: on an empty line a read of nothing, the end of the input.
// Ctrl-C is the interrupt: it echoes as ^C, drops what was typed and calls
// onInterrupt, where the page ends the run. In raw mode nothing is echoed
// and each chunk xterm.js sends (one key with its whole sequence, or one
// paste) is one read's worth. What is typed before the program reads waits
// in the queue, as on a terminal.
//
// Both classes here are xterm.js addons (terminal.loadAddon): activate
// takes what the terminal offers, dispose gives it back.
const encoder = new TextEncoder();

const erase = new Set(['\x7f', '\b']);
const kill = '\x15';
const interrupt = '\x03';
const endOfFile = '\x04';

// A control character echoes as ^X, as with ECHOCTL, and takes two columns.
const shown = (c) => (c < ' ' || c === '\x7f' ? '^' + String.fromCharCode(c.charCodeAt(0) ^ 0x40) : c);

export class LineDiscipline {
  constructor() {
    this.terminal = null;
    this.listening = false; // while a program runs
    this.rawMode = false;
    this.line = [];   // the characters of the line being edited
    this.queue = [];  // readable chunks of bytes, in order
    this.reader = null;
    this.onInterrupt = () => {};
    this.subscriptions = [];
  }

  activate(terminal) {
    this.terminal = terminal;
    this.subscriptions.push(terminal.onData((data) => this.input(data)));
  }

  dispose() {
    for (const subscription of this.subscriptions.splice(0))
      subscription.dispose();
    this.listening = false;
    this.reader = null;
  }

  // A program's run: from its start, in line mode, the terminal's input is
  // its; from its end, no one's.
  start() {
    this.raw(false);
    this.listening = true;
  }

  stop() {
    this.listening = false;
  }

  // What xterm.js sends, typed keys and pastes, or the page types.
  input(data) {
    if (!this.listening)
      return;
    if (this.rawMode) {
      this.queue.push(encoder.encode(data));
    } else {
      for (const c of data)
        this.edit(c);
    }
    this.wake();
  }

  edit(c) {
    if (erase.has(c)) {
      this.rub(1);
    } else if (c === kill) {
      this.rub(this.line.length);
    } else if (c === interrupt) {
      this.terminal.write('^C');
      this.line = [];
      this.queue = [];
      this.reader = null;
      this.onInterrupt();
    } else if (c === endOfFile) {
      this.handOver('');
    } else if (c === '\r' || c === '\n') {
      this.terminal.write('\r\n');
      this.handOver('\n');
    } else {
      this.line.push(c);
      this.terminal.write(shown(c));
    }
  }

  // The line, and end after it, made readable.
  handOver(end) {
    this.queue.push(encoder.encode(this.line.join('') + end));
    this.line = [];
  }

  rub(count) {
    for (const c of this.line.splice(this.line.length - count, count))
      this.terminal.write('\b \b'.repeat(shown(c).length));
  }

  // The key wait's mode. Entering it makes the line typed so far readable,
  // as a terminal driver does when line mode goes off.
  raw(on) {
    if (on && this.line.length > 0)
      this.handOver('');
    this.rawMode = on;
  }

  // Up to size bytes of the first readable chunk, once there is one.
  read(size) {
    return new Promise((resolve) => {
      this.reader = { size, resolve };
      this.wake();
    });
  }

  wake() {
    if (this.reader === null || this.queue.length === 0)
      return;
    const { size, resolve } = this.reader;
    this.reader = null;
    const chunk = this.queue[0];
    if (chunk.length > size)
      this.queue[0] = chunk.subarray(size);
    else
      this.queue.shift();
    resolve(chunk.subarray(0, size));
  }
}

// With screenReaderMode on, xterm.js takes no text that arrives without a
// key (an IME's or dictation's committed text, an emoji picker's), so that
// a screen reader does not hear a typed character twice: the text stays in
// the terminal's textarea. This gives it to the terminal as input, as
// xterm.js does with the mode off: text inserted while no key is down
// (a typed key's own insertion comes between its keydown and keyup, and
// an IME's composition has insertCompositionText, which xterm.js takes).
export class TextWithoutKeys {
  constructor() {
    this.listeners = [];
  }

  activate(terminal) {
    const area = terminal.textarea;
    let keyDown = false;
    const on = (type, listener) => {
      area.addEventListener(type, listener);
      this.listeners.push(() => area.removeEventListener(type, listener));
    };
    on('keydown', () => { keyDown = true; });
    on('keyup', () => { keyDown = false; });
    on('blur', () => { keyDown = false; });
    on('input', (event) => {
      if (terminal.options.screenReaderMode && !keyDown && event.inputType === 'insertText' && event.data)
        terminal.input(event.data);
    });
  }

  dispose() {
    for (const remove of this.listeners.splice(0))
      remove();
  }
}
