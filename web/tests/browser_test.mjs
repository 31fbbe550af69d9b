// The page in Debian's Chromium, headless, served from 127.0.0.1: the
// dialogue on the terminal's rows, the sums the Linux program gives, the
// line editing of the count and the keys at the wait.
//
//   node browser_test.mjs SITE GROUP [SCREENSHOT]
//
// GROUP is one of the groups below; SCREENSHOT, where the dialogue group
// keeps a picture of the page after a run.
import { launch, serve, screenRows } from './browser.mjs';

const [site, group, screenshot] = process.argv.slice(2);

const prompt = 'Type the nummber of terms:'; // a row's blanks at its end are dropped
const label = 'Sum of the series: ';
const endedWith = (status) => `The program ended with exit status ${status}.`;
const typed = (text) => async (page) => page.keyboard.type(text);
const press = (key) => async (page) => page.keyboard.press(key);
const enter = press('Enter');
// As xterm.js takes a paste from the clipboard: one chunk, LF sent as CR.
const paste = (text) => async (page) =>
  page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.querySelector('.xterm-helper-textarea')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
const ctrl = (key) => async (page) => {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
};

// Polls the screen until check holds; fails with the screen as it was.
async function until(page, what, check, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const rows = await page.evaluate(screenRows);
    if (check(rows))
      return rows;
    if (Date.now() > deadline)
      throw new Error(`${what}, but the screen is:\n${rows.map((row, i) => `${i}: ${row}`).join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const ended = async (page) => page.$eval('#ended', (p) => (p.hidden ? null : p.textContent));

// Waits for the ended line and checks the status it gives.
async function untilEnded(page, status) {
  await page.waitForSelector('#ended:not([hidden])', { timeout: 60000 });
  const line = await ended(page);
  if (line !== endedWith(status))
    throw new Error(`the ended line: ${line}`);
}

const atPrompt = (rows) => rows[2] === prompt && rows.every((row, i) => i === 2 || row === '');
const sumOf = (rows) => rows.find((row) => row.startsWith(label))?.slice(label.length);

async function runAgain(page) {
  await page.click('#again');
  await until(page, 'Run again gives the prompt on a cleared screen', atPrompt);
  if ((await ended(page)) !== null)
    throw new Error('the ended line stays while the program runs again');
}

// A count entered and its sum read; then a key ends the run, and Run again
// starts the next.
async function sumFor(page, steps) {
  for (const step of steps)
    await step(page);
  const rows = await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
  await press('x')(page);
  await untilEnded(page, 0);
  await runAgain(page);
  return rows;
}

const expectSum = (steps, sum) => async (page) => {
  const rows = await sumFor(page, steps);
  if (sumOf(rows) !== sum)
    throw new Error(`sum ${sumOf(rows)}, not ${sum}`);
};

const groups = {
  dialogue: {
    'the prompt on row 2 of a cleared screen': async (page) => {
      await until(page, 'the prompt stands alone on row 2', atPrompt);
    },
    'the count, the label and the sum on their rows before the key': async (page) => {
      await typed('10')(page);
      await enter(page);
      const rows = await until(page, 'the sum on row 5', (rows) => rows[5] === label + '-0.26768');
      const expected = ['', '', `${prompt} 10`, '', '', `${label}-0.26768`];
      if (rows.some((row, i) => row !== (expected[i] ?? '')))
        throw new Error(`the screen is:\n${rows.join('\n')}`);
      // The program waits for its key.
      await new Promise((resolve) => setTimeout(resolve, 300));
      if ((await ended(page)) !== null)
        throw new Error('the program ended without a key');
    },
    'a key ends the run; the ended line and Run again show': async (page) => {
      await press('x')(page);
      await untilEnded(page, 0);
      const button = await page.$eval('#again', (b) => (b.hidden ? null : b.textContent));
      if (button !== 'Run again')
        throw new Error(`the button: ${button}`);
      if (screenshot)
        await page.screenshot({ path: screenshot });
    },
    'Run again gives the prompt on a cleared screen': runAgain,
  },
  counts: {
    '1': expectSum([typed('1'), enter], '0.222222'),
    '10': expectSum([typed('10'), enter], '-0.26768'),
    '2.5': expectSum([typed('2.5'), enter], '-0.162393'),
    '-3': expectSum([typed('-3'), enter], '0'),
    'abc': expectSum([typed('abc'), enter], '0'),
    '1e9': expectSum([typed('1e9'), enter], '0.431878'),
    'an empty line, then 7': expectSum([enter, typed('7'), enter], '0.364239'),
    '16777214': expectSum([typed('16777214'), enter], '0.431878'),
    '10 and its line end in one paste': expectSum([paste('10\n')], '-0.26768'),
    '4,932 nines pasted': expectSum([paste('9'.repeat(4932)), enter], '0.431878'),
    '4,933 nines overflow: both lines on the terminal, status 3': async (page) => {
      await paste('9'.repeat(4933))(page);
      await enter(page);
      await untilEnded(page, 3);
      // The terminal shows what it was given a frame or so later.
      const rows = await until(page, 'both lines of the overflow on the terminal', (rows) =>
        rows[rows.indexOf('Floating point error: Overflow.') + 1] === 'Abnormal program termination');
      if (sumOf(rows) !== undefined)
        throw new Error(`a sum after the overflow:\n${rows.join('\n')}`);
      await runAgain(page);
    },
  },
  editing: {
    'typed characters echo; Backspace erases one, Ctrl-U the line': async (page) => {
      const row = async (what, text) => until(page, what, (rows) => rows[2] === `${prompt}${text}`);
      await typed('123')(page);
      await row('123 echoes', ' 123');
      await press('Backspace')(page);
      await row('Backspace erases the 3', ' 12');
      await ctrl('KeyU')(page);
      await row('Ctrl-U erases the line', '');
      await typed('15')(page);
      await press('Backspace')(page);
      await typed('0')(page);
      await row('the line is 10', ' 10');
      const rows = await sumFor(page, [enter]);
      if (sumOf(rows) !== '-0.26768')
        throw new Error(`sum ${sumOf(rows)}`);
    },
    // Unechoed, so the label's line feeds start on the count's row.
    'Ctrl-D ends the input: on an empty line at once, after a count once more': async (page) => {
      const cases = [
        [[ctrl('KeyD')], '', '0'],
        [[typed('10'), ctrl('KeyD'), ctrl('KeyD')], ' 10', '-0.26768'],
      ];
      for (const [steps, line, sum] of cases) {
        const rows = await sumFor(page, steps);
        const expected = ['', '', `${prompt}${line}`, '', `${label}${sum}`];
        if (rows.some((row, i) => row !== (expected[i] ?? '')))
          throw new Error(`the screen is:\n${rows.join('\n')}`);
      }
    },
  },
  keys: {
    'Ctrl-C at the count ends the run at once, status 130': async (page) => {
      await typed('12')(page);
      await ctrl('KeyC')(page);
      await untilEnded(page, 130);
      const rows = await until(page, 'the line ends in ^C', (rows) => rows[2] === `${prompt} 12^C`);
      if (sumOf(rows) !== undefined)
        throw new Error(`a sum after Ctrl-C:\n${rows.join('\n')}`);
      await runAgain(page);
    },
    'a key typed ahead with the count ends the wait': async (page) => {
      await paste('10\nx')(page);
      await untilEnded(page, 0);
      const rows = await until(page, 'the key echoed under the count, the sum under it',
        (rows) => rows[3] === 'x' && rows[5] === `${label}-0.26768`);
      if (rows[2] !== `${prompt} 10`)
        throw new Error(`the screen is:\n${rows.join('\n')}`);
      await runAgain(page);
    },
    'Ctrl-C drops the lines typed ahead of it': async (page) => {
      await paste('5\n\x03')(page);
      await untilEnded(page, 130);
      await runAgain(page);
      const rows = await sumFor(page, [typed('10'), enter]);
      if (sumOf(rows) !== '-0.26768')
        throw new Error(`the next run:\n${rows.join('\n')}`);
    },
    'Ctrl-C at the wait is a key': async (page) => {
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await ctrl('KeyC')(page);
      await untilEnded(page, 0);
      await runAgain(page);
    },
    ...Object.fromEntries(['Escape', 'ArrowUp', 'ArrowLeft', 'F1'].map((key) => [
    `${key} at the wait is one key`,
    async (page) => {
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await press(key)(page);
      await untilEnded(page, 0);
      await runAgain(page);
      // Nothing of the key is left for the next run's count.
      const rows = await sumFor(page, [typed('10'), enter]);
      if (rows[2] !== `${prompt} 10` || sumOf(rows) !== '-0.26768')
        throw new Error(`the next run:\n${rows.join('\n')}`);
    },
  ])),
  },
};

const cases = groups[group];
if (!site || !cases) {
  console.error(`usage: node browser_test.mjs SITE ${Object.keys(groups).join('|')} [SCREENSHOT]`);
  process.exit(2);
}

const server = await serve(site);
const chromium = await launch();
let passed = 0;
let failed = 0;
try {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    if (!request.url().startsWith(server.url))
      problems.push(`loaded from elsewhere: ${request.url()}`);
  });
  page.on('response', (response) => {
    if (!response.ok())
      problems.push(`${response.status()} for ${response.url()}`);
  });
  await page.goto(server.url);
  await page.waitForSelector('.xterm-helper-textarea');
  await page.focus('.xterm-helper-textarea');
  for (const [name, run] of Object.entries(cases)) {
    try {
      await run(page);
      if (problems.length > 0)
        throw new Error(problems.splice(0).join('\n'));
      console.log(`ok: ${name}`);
      passed++;
    } catch (error) {
      console.log(`FAILED: ${name}\n${error.message}`);
      failed++;
      break; // the page is in no known state for the cases after it
    }
  }
} finally {
  await chromium.close();
  await server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
