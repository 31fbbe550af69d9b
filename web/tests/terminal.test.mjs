// The page's line discipline (terminal.mjs) without a browser: a terminal
// that records what is written and hands typed data to whoever listens.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LineDiscipline } from '../terminal.mjs';

function fakeTerminal() {
  const listeners = new Set();
  return {
    written: '',
    write(text) { this.written += text; },
    onData(listener) {
      listeners.add(listener);
      return { dispose: () => listeners.delete(listener) };
    },
    type(data) { for (const listener of listeners) listener(data); },
    listeners,
  };
}

function started() {
  const terminal = fakeTerminal();
  const tty = new LineDiscipline();
  tty.activate(terminal);
  tty.start();
  return { terminal, tty };
}

const text = (bytes) => new TextDecoder().decode(bytes);

test('line mode: what is typed echoes, is edited, and is read a line at a time', async (t) => {
  const cases = [
    // typed, echo, the reads
    ['10\r', '10\r\n', ['10\n']],
    ['123\x7f\r', '123\b \b\r\n', ['12\n']],
    ['12\b3\r', '12\b \b3\r\n', ['13\n']],
    ['12\x15\r', '12\b \b\b \b\r\n', ['\n']],
    ['1\x01\x7f2\r', '1^A\b \b\b \b2\r\n', ['12\n']],
    ['5\n7\r', '5\r\n7\r\n', ['5\n', '7\n']],
    ['\x04', '', ['']],
    ['10\x04\x04', '10', ['10', '']],
    ['é\r', 'é\r\n', ['é\n']],
  ];
  for (const [typed, echo, reads] of cases) {
    await t.test(JSON.stringify(typed), async () => {
      const { terminal, tty } = started();
      terminal.type(typed);
      assert.equal(terminal.written, echo);
      for (const read of reads)
        assert.equal(text(await tty.read(4096)), read);
    });
  }
});

test('a read takes at most its size, the rest stays for the next', async () => {
  const { terminal, tty } = started();
  terminal.type('12345\r');
  assert.equal(text(await tty.read(2)), '12');
  assert.equal(text(await tty.read(100)), '345\n');
  // A chunk read whole leaves nothing, not an empty read (the input's end).
  terminal.type('6\r');
  assert.equal(text(await tty.read(2)), '6\n');
  terminal.type('7\r');
  assert.equal(text(await tty.read(100)), '7\n');
});

test('a read waits for a line, and typing ahead waits for a read', async () => {
  const { terminal, tty } = started();
  const waiting = tty.read(100);
  terminal.type('4');
  terminal.type('2\r7\r');
  assert.equal(text(await waiting), '42\n');
  assert.equal(text(await tty.read(100)), '7\n');
});

test('Ctrl-C echoes ^C, drops the line and what was typed ahead, and interrupts', async () => {
  const { terminal, tty } = started();
  let interrupts = 0;
  tty.onInterrupt = () => interrupts++;
  terminal.type('5\r12\x03');
  assert.equal(terminal.written, '5\r\n12^C');
  assert.equal(interrupts, 1);
  terminal.type('7\r');
  assert.equal(text(await tty.read(100)), '7\n');
});

test('raw mode: nothing echoes, each chunk is one read, the line so far goes first', async () => {
  const { terminal, tty } = started();
  terminal.type('1');
  tty.raw(true);
  terminal.type('\x1b[A');
  terminal.type('x');
  assert.equal(terminal.written, '1');
  assert.deepEqual([text(await tty.read(100)), text(await tty.read(100)), text(await tty.read(100))], ['1', '\x1b[A', 'x']);
});

test('input counts only while a program runs; dispose stops listening to the terminal', async () => {
  const { terminal, tty } = started();
  tty.stop();
  terminal.type('9\r');
  assert.equal(terminal.written, '');
  tty.start();
  terminal.type('8\r');
  assert.equal(text(await tty.read(100)), '8\n');
  tty.dispose();
  assert.equal(terminal.listeners.size, 0);
});
