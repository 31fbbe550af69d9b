// The page in Debian's Chromium or Firefox ESR, headless, served from
// 127.0.0.1: the dialogue on the terminal's rows, the sums the Linux program
// gives, the line editing of the count, the keys at the wait, the clipboard,
// and the page as a phone, a screen reader or a limited browser meets it.
//
//   node browser_test.mjs SITE chromium|firefox GROUP [SCREENSHOT]
//
// GROUP is one of the groups below; SCREENSHOT, where the dialogue group
// keeps a picture of the page after a run (the visitors group one of the
// phone's layout beside it, -phone before the extension). Each case is a
// test of node:test in a browser context and a page of its own, so that
// a case fails alone and starts from nothing another left.
import { execFileSync } from 'node:child_process';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { after, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { connect, launch, serve, screenRows } from './browser.mjs';
import { marks } from '../sums.mjs';
import { fragmentCount, longest } from '../count_link.mjs';

const [site, engine, group, screenshot] = process.argv.slice(2);
const web = fileURLToPath(new URL('..', import.meta.url));

const prompt = 'Type the nummber of terms:'; // a row's blanks at its end are dropped
const label = 'Sum of the series: ';
const endedWith = (status) => `The program ended with exit status ${status}.`;
const typed = (text) => async (page) => page.keyboard.type(text);
const press = (key) => async (page) => page.keyboard.press(key);
const enter = press('Enter');
const ctrl = (key) => async (page) => {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
};

// The clipboard as the test sets it; the page reads it only through the
// browser's own paste.
const clipboard = (text) => async (page) => page.evaluate((text) => navigator.clipboard.writeText(text), text);

// A paste as a visitor makes it: the text on the clipboard, then Ctrl+V.
const paste = (text) => async (page) => {
  await clipboard(text)(page);
  await ctrl('KeyV')(page);
};

// Polls the screen until check holds; fails with the screen as it was.
async function until(page, what, check, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    // A page that loads anew has, for a moment, nothing to read.
    const rows = await page.evaluate(screenRows).catch((error) => {
      if (!/context was destroyed|navigat/i.test(error.message))
        throw error;
      return [];
    });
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

// A double click on the word at a cell of the terminal, which selects it.
async function selectWord(page, row, column) {
  const { x, y } = await page.$eval('.xterm-screen', (screen, row, column) => {
    const box = screen.getBoundingClientRect();
    return { x: box.left + (column + 0.5) * box.width / 80, y: box.top + (row + 0.5) * box.height / 25 };
  }, row, column);
  await page.mouse.click(x, y, { count: 2 });
}

const focused = async (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className);
const inTerminal = 'xterm-helper-textarea';

// The prompt on a fresh page, for the cases that set up a page of their own.
async function freshPage(context, url, setUp = async () => {}) {
  const page = await context.newPage();
  await setUp(page);
  await page.goto(url);
  await until(page, 'the prompt', atPrompt);
  return page;
}

// The whole page within the window's width, and the ended line and the
// button within its height once a run has ended.
async function fits(page) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  if (overflow > 0)
    throw new Error(`the page scrolls sideways by ${overflow} px`);
}
async function endInView(page) {
  for (const selector of ['#ended', '#again']) {
    const box = await page.$eval(selector, (e) => {
      const { top, bottom, left, right } = e.getBoundingClientRect();
      return { top, bottom, left, right, width: innerWidth, height: innerHeight };
    });
    if (box.top < 0 || box.bottom > box.height || box.left < 0 || box.right > box.width)
      throw new Error(`${selector} out of the window: ${JSON.stringify(box)}`);
  }
}

// Where the page cannot run the program: no terminal to type into either,
// once the page's module has run.
async function noTerminal(page) {
  await page.waitForSelector('.xterm-screen', { timeout: 60000 });
  if (await page.$eval('#terminal', (t) => t.getBoundingClientRect().height > 0))
    throw new Error('an empty terminal under what the page says');
}

// Every node's name in the accessibility tree, in order.
async function accessibleNames(page) {
  const names = [];
  const walk = (node) => {
    if (node.name)
      names.push({ role: node.role, name: node.name });
    for (const child of node.children ?? [])
      walk(child);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  return names;
}

// Where single precision changes the sum, in passes, and the page's words
// for them.
const marked = marks.map(([k]) => k);
const markWords = marks.map(([, words]) => words);

// The native program's code on counts: their passes, the bits of the sum
// and its exact value, and the exact sum of that many terms.
function nativeSums(counts) {
  const lines = execFileSync(process.env.SERIES_NATIVE_SUMS, counts, { encoding: 'utf8' }).trim().split('\n');
  return new Map(lines.map((line) => {
    const [count, passes, bits, value, exact] = line.split(' ');
    return [count, { passes: Number(passes), bits, value, exact }];
  }));
}

// A first visit to the site at url, until its service worker is active
// (its caches filled).
async function visited(context, url) {
  const page = await freshPage(context, url);
  await page.waitForFunction(async () =>
    (await navigator.serviceWorker.getRegistration())?.active?.state === 'activated', { timeout: 60000 });
  return page;
}

// The prompt and the right sums on a page: 10, and 1e9 with its plot
// (inside.mjs and uPlot, which the page loads at the first sum).
async function sums(page) {
  await until(page, 'the prompt', atPrompt);
  await page.focus(`.${inTerminal}`);
  for (const [count, sum] of [['10', '-0.26768'], ['1e9', '0.431878']]) {
    const rows = await sumFor(page, [typed(count), enter, async (page) => {
      await page.waitForSelector('#inside canvas', { timeout: 60000 });
    }]);
    if (sumOf(rows) !== sum)
      throw new Error(`count ${count}: sum ${sumOf(rows)}`);
  }
}

// The plot's counts, and their native sums and those of the ks checked.
const plotCounts = ['1', '2', '10', '0', '4194302', '4194303', '5592407', '5592408', '16777213', '16777214',
  '16777215', '100000000', '1e9'];
const ks = [1, 2, 10, ...marked.flatMap((k) => [k, k + 1])];
let plotSums = null;
const plotNative = () => (plotSums ??= nativeSums([...plotCounts, ...ks.map(String)]));

// What the page shows inside the sum, once it shows it.
async function inside(page) {
  await page.waitForSelector('#inside:not([hidden])', { timeout: 60000 });
  return page.$eval('#inside', (section) => {
    const part = (name) => section.querySelector(`[data-part=${name}]`);
    const hex = (bits) => `0x${bits.toString(16).toUpperCase().padStart(8, '0')}`;
    return {
      ks: section.samples.ks,
      sampled: section.samples.bits.map(hex),
      plotted: !part('plots').hidden && part('sums').querySelector('canvas') !== null
        && part('difference').querySelector('canvas') !== null,
      marks: part('marks').hidden ? [] : [...part('marks').children].map((item) => item.textContent),
      words: part('words').textContent,
      ...Object.fromEntries(['printed', 'value', 'bits', 'terms', 'exact'].map((name) => [name, part(name).textContent])),
    };
  });
}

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
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await press('x')(page);
      await untilEnded(page, 0);
      const button = await page.$eval('#again', (b) => (b.hidden ? null : b.textContent));
      if (button !== 'Run again')
        throw new Error(`the button: ${button}`);
      if (screenshot)
        await page.screenshot({ path: screenshot });
    },
    'Run again gives the prompt on a cleared screen': expectSum([typed('10'), enter], '-0.26768'),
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
    // The rest of the count's line comes in a read of its own, and the key
    // after it in the next.
    '10 and 600 more characters on its line, a key typed ahead': expectSum([paste(`10${'x'.repeat(600)}\nq`)], '-0.26768'),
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
    ...Object.fromEntries([
      ['Ctrl-D ends the input on an empty line at once', [ctrl('KeyD')], '', '0'],
      ['Ctrl-D after a count ends the input once more', [typed('10'), ctrl('KeyD'), ctrl('KeyD')], ' 10', '-0.26768'],
    ].map(([name, steps, line, sum]) => [name, async (page) => {
      const rows = await sumFor(page, steps);
      const expected = ['', '', `${prompt}${line}`, '', `${label}${sum}`];
      if (rows.some((row, i) => row !== (expected[i] ?? '')))
        throw new Error(`the screen is:\n${rows.join('\n')}`);
    }])),
    // Text with no key (an IME's committed text, dictation, an emoji
    // picker; puppeteer's sendCharacter inserts it so) is typed as keys are,
    // in screenReaderMode too; one character at a time in both engines,
    // and a whole count at once where the driver sends one (Chromium).
    'text without keys is typed into the count, each character once': async (page) => {
      for (const c of '10')
        await page.keyboard.sendCharacter(c);
      await until(page, 'the text echoes once', (rows) => rows[2] === `${prompt} 10`);
      await press('Backspace')(page);
      await press('Backspace')(page);
      if (engine === 'chromium')
        await page.keyboard.sendCharacter('10');
      else
        for (const c of '10')
          await page.keyboard.sendCharacter(c);
      const rows = await sumFor(page, [enter]);
      if (rows[2] !== `${prompt} 10` || sumOf(rows) !== '-0.26768')
        throw new Error(`the screen is:\n${rows.join('\n')}`);
    },
    'text without a key at the wait ends it': async (page) => {
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await page.keyboard.sendCharacter('é');
      await untilEnded(page, 0);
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
    ...Object.fromEntries([['Enter', 'Enter'], ['Space', ' ']].map(([name, key]) => [
    `at the end the keys go to Run again: Tab leaves the terminal, ${name} runs again`,
    async (page) => {
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await press('x')(page);
      await untilEnded(page, 0);
      if ((await focused(page)) !== 'again')
        throw new Error(`at the end the focus is on ${await focused(page)}`);
      await page.focus(`.${inTerminal}`);
      await press('Tab')(page);
      if ((await focused(page)) === inTerminal)
        throw new Error('Tab stays in the terminal after the end');
      await page.focus('#again');
      await press(key)(page);
      await until(page, `${name} on the button gives the prompt on a cleared screen`, atPrompt);
      if ((await focused(page)) !== inTerminal)
        throw new Error(`at the prompt the focus is on ${await focused(page)}`);
      const rows = await sumFor(page, [typed('10'), enter]);
      if (rows[2] !== `${prompt} 10` || sumOf(rows) !== '-0.26768')
        throw new Error(`the screen is:\n${rows.join('\n')}`);
    },
  ])),
  },
  clipboard: {
    'Ctrl+V pastes the clipboard into the count': async (page) => {
      const rows = await sumFor(page, [paste('10'), enter]);
      if (rows[2] !== `${prompt} 10` || sumOf(rows) !== '-0.26768')
        throw new Error(`the screen is:\n${rows.join('\n')}`);
    },
    'Ctrl+C with a selection at the count copies it and is no interrupt': async (page) => {
      await clipboard('7')(page);
      await typed('10')(page);
      await until(page, '10 echoes', (rows) => rows[2] === `${prompt} 10`);
      await selectWord(page, 2, prompt.length + 1);
      await ctrl('KeyC')(page);
      await ctrl('KeyU')(page);
      await ctrl('KeyV')(page);
      const rows = await sumFor(page, [enter]);
      if (rows[2] !== `${prompt} 10` || sumOf(rows) !== '-0.26768')
        throw new Error(`the screen is:\n${rows.join('\n')}`);
    },
    'once a selection is copied, the next Ctrl+C is the interrupt': async (page) => {
      await typed('12')(page);
      await until(page, '12 echoes', (rows) => rows[2] === `${prompt} 12`);
      await selectWord(page, 2, prompt.length + 1);
      await ctrl('KeyC')(page);
      await ctrl('KeyC')(page);
      await untilEnded(page, 130);
      await until(page, 'the line ends in ^C', (rows) => rows[2] === `${prompt} 12^C`);
      await runAgain(page);
    },
    'after the end, Ctrl+C copies the selected sum': async (page) => {
      await clipboard('7')(page);
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await press('x')(page);
      await untilEnded(page, 0);
      await selectWord(page, 5, label.length + 1);
      await ctrl('KeyC')(page);
      await runAgain(page);
      await ctrl('KeyV')(page);
      await until(page, 'the sum pasted as the count', (rows) => rows[2] === `${prompt} -0.26768`);
      await ctrl('KeyU')(page);
      const rows = await sumFor(page, [typed('10'), enter]);
      if (sumOf(rows) !== '-0.26768')
        throw new Error(`the next run:\n${rows.join('\n')}`);
    },
  },
  // The look inside the sum, against the native program's code.
  plot: {
    // A table of counts: the last point the printed sum, sampled sums the
    // native ones, the marks, the float exactly; Run again clears it.
    ...Object.fromEntries(plotCounts.map((count) => [`count ${count}`, async (page) => {
      const native = plotNative();
      const expected = native.get(count);
      await typed(count)(page);
      await enter(page);
      const rows = await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      const shown = await inside(page);
      const fail = (what) => { throw new Error(`count ${count}: ${what}`); };
      if (shown.printed !== sumOf(rows) || shown.value !== expected.value || shown.bits !== expected.bits)
        fail(`${shown.printed} shown as the float ${shown.value}, bits ${shown.bits}; natively ${expected.value}, ${expected.bits}`);
      if (shown.terms !== (count === '0' ? '0' : Math.floor(Number(count)).toLocaleString('en-US')))
        fail(`the exact sum of ${shown.terms} terms`);
      if (expected.exact !== '-' && shown.exact.replace(/…$/, '') !== expected.exact)
        fail(`the exact sum ${shown.exact}, natively ${expected.exact}`);
      if (expected.passes < 2) {
        if (shown.plotted)
          fail('a plot of fewer than two partial sums');
      } else {
        if (!shown.plotted)
          fail('no plot');
        if (shown.ks.at(-1) !== expected.passes || shown.sampled.at(-1) !== expected.bits)
          fail(`the last point is k ${shown.ks.at(-1)}, bits ${shown.sampled.at(-1)}`);
        const odd = shown.ks.filter((k) => k % 2 === 1).length;
        if (Math.max(odd, shown.ks.length - odd) > 3000)
          fail(`${odd} and ${shown.ks.length - odd} points`);
        for (const k of ks.filter((k) => k <= expected.passes)) {
          const i = shown.ks.indexOf(k);
          if (i < 0 || shown.sampled[i] !== native.get(String(k)).bits)
            fail(`S_${k}: ${i < 0 ? 'not sampled' : shown.sampled[i]}, natively ${native.get(String(k)).bits}`);
        }
        const marks = markWords.filter((_, i) => marked[i] <= expected.passes);
        if (shown.marks.join('\n') !== marks.join('\n'))
          fail(`the marks:\n${shown.marks.join('\n')}`);
      }
      if (count === '1e9') {
        for (const words of ['0.4318783 for odd k and -0.3181217 for even k', 'up to 5,592,407 terms; from 5,592,408 terms they depart'])
          if (!shown.words.includes(words))
            fail(`the plot's text says: ${shown.words}`);
        // A screen reader meets the plot as an image described by them.
        if (engine === 'chromium') {
          const images = [];
          const walk = (node) => {
            if (node.role === 'image')
              images.push(node);
            (node.children ?? []).forEach(walk);
          };
          walk(await page.accessibility.snapshot());
          if (!images.some((image) => image.name.startsWith('Plot of the partial sums') && image.description === shown.words))
            fail(`the plot in the accessibility tree: ${JSON.stringify(images)}`);
        }
        if (screenshot)
          await page.screenshot({ path: screenshot.replace(/(\.[^.]*)?$/, '-plot$1'), fullPage: true });
      }
      await press('x')(page);
      await untilEnded(page, 0);
      await runAgain(page);
      const cleared = await page.$eval('#inside', (section) =>
        section.hidden && section.querySelector('canvas') === null && section.samples === null);
      if (!cleared)
        fail('Run again leaves the look inside the sum');
    }])),
    ...Object.fromEntries([
      ['Ctrl-C', [typed('10'), ctrl('KeyC')], 130],
      ['the overflow', [paste('9'.repeat(4933)), enter], 3],
    ].map(([name, steps, status]) => [`no look inside after ${name}`, async (page) => {
      for (const step of steps)
        await step(page);
      await untilEnded(page, status);
      if (!(await page.$eval('#inside', (section) => section.hidden)))
        throw new Error(`the look inside the sum shows after status ${status}`);
      await runAgain(page);
    }])),
  },
  // The page as visitors meet it, each case in a page of its own: a phone,
  // a narrow window and a zoom, a screen reader, a slow network, no
  // JavaScript.
  visitors: {
    'a phone: its own width, text at scale 1, every column reachable, a tap to type, the plot within the width': async (_, { context, url }) => {
      const page = await freshPage(context, url, (page) =>
        page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }));
      const layout = await page.evaluate(() => ({ width: innerWidth, scale: visualViewport.scale }));
      if (layout.width !== 390 || layout.scale !== 1)
        throw new Error(`laid out ${layout.width} px wide at scale ${layout.scale}`);
      await fits(page);
      const right = await page.$eval('#terminal', (box) => {
        box.scrollLeft = box.scrollWidth;
        return box.querySelector('.xterm-screen').getBoundingClientRect().right - innerWidth;
      });
      if (right > 0.5)
        throw new Error(`the last column ends ${right} px past the window`);
      await page.$eval('#terminal', (box) => { box.scrollLeft = 0; document.activeElement.blur(); });
      const { x, y } = await page.$eval('.xterm-screen', (e) => {
        const box = e.getBoundingClientRect();
        return { x: box.left + 100, y: box.top + 100 };
      });
      await page.touchscreen.tap(x, y);
      // The tap's mouse events may follow its touch events a moment later.
      await page.waitForFunction((name) => document.activeElement?.className === name, { timeout: 60000 }, inTerminal)
        .catch(async () => { throw new Error(`a tap focuses ${await focused(page)}`); });
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum on row 5', (rows) => rows[5] === label + '-0.26768');
      await page.waitForSelector('#inside:not([hidden])', { timeout: 60000 });
      await fits(page);
      if (screenshot)
        await page.screenshot({ path: screenshot.replace(/(\.[^.]*)?$/, '-phone$1') });
      await press('x')(page);
      await untilEnded(page, 0);
      await endInView(page);
      await page.close();
    },
    ...Object.fromEntries([['a 360 px window', 360, 640], ['200 % zoom', 640, 400]].map(([name, width, height]) => [
    `${name}: no sideways scroll, the end comes into view`,
    async (_, { context, url }) => {
      const page = await freshPage(context, url, (page) => page.setViewport({ width, height }));
      await fits(page);
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      await press('x')(page);
      await untilEnded(page, 0);
      await fits(page);
      await endInView(page);
      await page.close();
    }])),
    'a screen reader: the page, the prompt, the count and the sum in the tree; the sum and the end announced': async (_, { context, url }) => {
      const page = await freshPage(context, url);
      await typed('10')(page);
      await enter(page);
      await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      // xterm.js brings its rows to the tree a moment after it draws them.
      const has = async (what, check) => {
        const deadline = Date.now() + 60000;
        for (;;) {
          const names = await accessibleNames(page);
          if (names.some(check))
            return;
          if (Date.now() > deadline)
            throw new Error(`no ${what} in the accessibility tree:\n${names.map((n) => `${n.role}: ${n.name}`).join('\n')}`);
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
      };
      await has('heading', (n) => n.role === 'heading' && n.name.startsWith('series'));
      await has('sentence on the program', (n) => n.name.includes('the same program as the download'));
      await has('prompt with the count', (n) => n.name === `${prompt} 10`);
      await has('sum', (n) => n.name === `${label}-0.26768`);
      const announced = (text) => page.waitForFunction((text) =>
        [...document.querySelectorAll('[aria-live], [role=status]')].some((e) => e.textContent.includes(text)),
      { timeout: 60000 }, text);
      await announced(`${label}-0.26768`);
      await press('x')(page);
      await untilEnded(page, 0);
      await announced(endedWith(0));
      await page.close();
    },
    'a slow network: the page says it loads until the prompt': async (_, { context, url }) => {
      const page = await context.newPage();
      await page.setRequestInterception(true);
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      page.on('request', async (request) => {
        if (request.url().endsWith('.wasm'))
          await held;
        await request.continue();
      });
      await page.goto(url, { waitUntil: 'domcontentloaded' });
      await page.waitForSelector('.xterm-screen', { timeout: 60000 });
      const text = await page.$eval('#loading', (p) => (p.hidden ? null : p.textContent));
      if (text !== 'Loading the program…')
        throw new Error(`while it loads: ${text}`);
      release();
      await until(page, 'the prompt', atPrompt);
      if (!(await page.$eval('#loading', (p) => p.hidden)))
        throw new Error('the loading line stays at the prompt');
      await page.close();
    },
    'without JavaScript the page says it needs it': async (_, { context, url }) => {
      const page = await context.newPage();
      await page.setJavaScriptEnabled(false);
      await page.goto(url);
      const names = await accessibleNames(page);
      if (!names.some((n) => n.name.includes('with JavaScript, which is switched off')))
        throw new Error(`the page says: ${names.map((n) => n.name).join(' | ')}`);
      await page.close();
    },
  },
  // A link to a count: the count typed and summed as a visitor would, the
  // link offered after each sum, and any other fragment typing nothing.
  link: {
    'a link to a count opens the page with it typed and summed, the screen as typing it gives': async (_, { context, url }) => {
      const byKeys = await freshPage(context, url);
      await typed('4194303')(byKeys);
      await enter(byKeys);
      const typedRows = await until(byKeys, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      const page = await context.newPage();
      await page.goto(`${url}#count=4194303`);
      const rows = await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      if (rows.join('\n') !== typedRows.join('\n'))
        throw new Error(`the screen is:\n${rows.join('\n')}\nand typed:\n${typedRows.join('\n')}`);
      await press('x')(page);
      await untilEnded(page, 0);
      // Typed once: Run again starts at an empty prompt.
      await runAgain(page);
    },
    ...Object.fromEntries([
      ['a count with a blank and an exponent, followed', [typed(' 1e9'), enter], ' 1e9', true],
      ['a count after an empty line', [enter, typed('7'), enter], '7'],
      ['a count ended by Ctrl-D', [typed('2.5'), ctrl('KeyD'), ctrl('KeyD')], '2.5'],
      ['no count, Ctrl-D', [ctrl('KeyD')], null],
      ['4,932 nines', [paste('9'.repeat(4932)), enter], null],
    ].map(([name, steps, count, follow]) => [`after the sum the page offers the link: ${name}`, async (_, { context, url }) => {
      const page = await freshPage(context, url);
      const rows = await sumFor(page, steps.concat(async (page) => {
        await page.waitForSelector('#share:not([hidden])', { timeout: 60000 });
        const offer = await page.$eval('#share', (p) => ({ text: p.textContent, href: p.querySelector('a').hidden ? null : p.querySelector('a').href }));
        if (count === null) {
          if (offer.href !== null || !offer.text.startsWith('There is no link to this count'))
            throw new Error(`offered: ${JSON.stringify(offer)}`);
          return;
        }
        const expected = `${url}#count=${encodeURIComponent(count)}`;
        if (offer.href !== expected || offer.text !== `A link to this count: ${expected}`)
          throw new Error(`offered ${JSON.stringify(offer)}, not ${expected}`);
        if (!follow)
          return;
        // The link brings the same sum.
        const sum = sumOf(await page.evaluate(screenRows));
        const opened = await context.newPage();
        await opened.goto(offer.href);
        await until(opened, `the link's sum ${sum}`, (rows) => sumOf(rows) === sum);
        await opened.close();
        await page.bringToFront();
      }));
      if (sumOf(rows) === undefined)
        throw new Error(`no sum:\n${rows.join('\n')}`);
    }])),
    'a link to another count followed from the page opens the page anew with it': async (_, { context, url }) => {
      const page = await freshPage(context, url);
      await page.evaluate(() => { location.hash = '#count=7'; });
      await until(page, 'the sum of 7', (rows) => rows[2] === `${prompt} 7` && sumOf(rows) === '0.364239');
    },
    'at the end the link follows Run again for the keyboard': async (_, { context, url }) => {
      const page = await freshPage(context, url);
      await typed('10')(page);
      await enter(page);
      await page.waitForSelector('#share:not([hidden])', { timeout: 60000 });
      await press('x')(page);
      await untilEnded(page, 0);
      await press('Tab')(page);
      const on = await page.evaluate(() => document.activeElement?.closest('#share') !== null && document.activeElement.href);
      if (!on?.endsWith('#count=10'))
        throw new Error(`Tab after Run again goes to ${on || await focused(page)}`);
    },
    ...Object.fromEntries([
      ['the longest line, 4,095 nines', `count=${'9'.repeat(longest)}`],
    ].map(([name, fragment]) => [`a fragment typed: ${name}`, async (_, { context, url }) => {
      const page = await context.newPage();
      await page.goto(`${url}#${fragment}`);
      await until(page, 'the count typed and summed', (rows) => sumOf(rows) !== undefined);
      if (!(await page.$eval('#fragment', (p) => p.hidden)))
        throw new Error('the page refuses a plain count');
      // The line the program read was the fragment's count, whole.
      await page.waitForSelector('#share:not([hidden])', { timeout: 60000 });
      const link = await page.$eval('#share a', (a) => a.href);
      if (link !== `${url}#${fragment}`)
        throw new Error(`the line read gives the link ${link.slice(0, 200)}`);
    }])),
    ...Object.fromEntries([
      // The page's part; which fragments are refused is count_link.test.mjs's.
      ['a second line', 'count=1%0A2'],
      ['an escape sequence', 'count=%1B%5B31m5'],
      ['one character more than a line', `count=${'9'.repeat(longest + 1)}`],
      // (Firefox takes URLs of up to 1 MiB.)
      ['a megabyte of digits', `count=${'9'.repeat(1e6)}`],
      ['something else', 'sum=10'],
    ].map(([name, fragment]) => [`a fragment refused, nothing typed, the page says why: ${name}`, async (_, { context, url }) => {
      const page = await context.newPage();
      await page.goto(`${url}#${fragment}`);
      await until(page, 'the prompt', atPrompt);
      const said = await page.$eval('#fragment', (p) => !p.hidden && p.closest('[role=status]') !== null && p.textContent);
      const { refused } = fragmentCount(`#${fragment}`);
      if (!refused || said !== refused)
        throw new Error(`the page says: ${said}, not ${refused}`);
      // Nothing of it waits in the line: the count typed now is all.
      await page.focus(`.${inTerminal}`);
      await typed('7')(page);
      await enter(page);
      const rows = await until(page, 'the sum is shown', (rows) => sumOf(rows) !== undefined);
      if (rows[2] !== `${prompt} 7` || sumOf(rows) !== '0.364239')
        throw new Error(`the screen is:\n${rows.join('\n')}`);
    }])),
  },
  // Offline after a first visit, installable, and a new build taking over
  // (Chromium), each case with a server of its own, so a site of its own.
  offline: {
    'offline, the server gone: a reload and a new tab give the prompt and the sums': async (_, { context }) => {
      const server = await serve(site);
      try {
        const page = await visited(context, server.url);
        await server.close();
        await page.reload();
        await sums(page);
        const tab = await context.newPage();
        await tab.goto(server.url);
        await sums(tab);
      } finally {
        await server.close();
      }
    },
    "offline, the browser's offline mode: a reload and a new tab give the prompt and the sums": async (_, { context }) => {
      const server = await serve(site);
      try {
        const page = await visited(context, server.url);
        await page.setOfflineMode(true);
        await page.reload();
        await sums(page);
        const tab = await context.newPage();
        await tab.setOfflineMode(true);
        await tab.goto(server.url);
        await sums(tab);
      } finally {
        await server.close();
      }
    },
    // Not in a context of its own, which is incognito and so never
    // installable, but the browser's own, on a server (an origin) of its own.
    'installable: Chromium reports no installability error': async () => {
      const server = await serve(site);
      const page = await visited(browser.browser.defaultBrowserContext(), server.url);
      try {
        const session = await page.createCDPSession();
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        if (installabilityErrors.length > 0)
          throw new Error(JSON.stringify(installabilityErrors));
        const { errors } = await session.send('Page.getAppManifest');
        if (errors.length > 0)
          throw new Error(`the manifest: ${JSON.stringify(errors)}`);
      } finally {
        await page.evaluate(async () => (await navigator.serviceWorker.getRegistration())?.unregister());
        await page.close();
        await server.close();
      }
    },
    // The site's worker made anew, as a build does, for a changed page.
    'a new build served replaces the old one within two reloads, and its cache the old one': async (_, { context }) => {
      const copy = await mkdtemp(join(tmpdir(), 'series-site-'));
      const server = await serve(copy);
      try {
        await cp(site, copy, { recursive: true });
        const page = await visited(context, server.url);
        const caches = () => page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('series-')));
        const [old] = await caches();
        const index = join(copy, 'index.html');
        await writeFile(index, (await readFile(index, 'utf8')).replace('<title>series</title>', '<title>series, new</title>'));
        execFileSync(process.env.SERIES_CMAKE, [`-DSITE=${copy}`, `-DTEMPLATE=${join(web, 'service_worker.js')}`,
          '-P', join(web, 'service_worker.cmake')]);
        await page.reload();
        await until(page, 'the prompt after the first reload', atPrompt);
        // The new build's worker installed, waiting for the next load.
        await page.waitForFunction(async () =>
          (await navigator.serviceWorker.getRegistration())?.waiting?.state === 'installed', { timeout: 60000 });
        await page.reload();
        await page.waitForFunction(() => document.title === 'series, new', { timeout: 60000 });
        await sums(page);
        const left = await caches();
        if (left.length !== 1 || left[0] === old)
          throw new Error(`the caches are ${left.join(', ')}; the old one was ${old}`);
      } finally {
        await server.close();
        await rm(copy, { recursive: true, force: true });
      }
    },
  },
  // Where the page cannot run the program it says why, in both engines.
  limits: {
    'opened as a file, the page says how to serve it': async (_, { context }) => {
      const page = await context.newPage();
      await page.goto(pathToFileURL(join(site, 'index.html')).href);
      const text = await page.$eval('#loading', (p) => p.textContent);
      if (!text.includes('python3 -m http.server --bind 127.0.0.1 -d build-web/site') || !text.includes('http://localhost:8000/'))
        throw new Error(`the page says: ${text}`);
      await noTerminal(page);
      await page.close();
    },
    // Chromium without its JIT (a hardened browser's choice) has no
    // WebAssembly; Firefox has a switch for it.
    'without WebAssembly the page says so': async () => {
      const server = await serve(site);
      const limited = await launch(engine, { args: ['--js-flags=--jitless'], prefs: { 'javascript.options.wasm': false } });
      try {
        const page = await limited.browser.newPage();
        await page.goto(server.url);
        const text = await page.$eval('#loading', (p) => p.textContent);
        if (!text.includes('runs no WebAssembly'))
          throw new Error(`the page says: ${text}`);
        await noTerminal(page);
      } finally {
        await limited.close();
        await server.close();
      }
    },
  },
};

const cases = groups[group];
if (!site || !['chromium', 'firefox'].includes(engine) || !cases) {
  console.error(`usage: node browser_test.mjs SITE chromium|firefox ${Object.keys(groups).join('|')} [SCREENSHOT]`);
  process.exit(2);
}

// The browser of the whole run when ctest runs the group (SERIES_BROWSER:
// the file with its endpoint), or one of its own. Each case works in a
// context of its own, so that it meets no other's pages, storage or
// service worker; the session ends whatever happens, as Firefox takes no
// other while one lasts.
const server = await serve(site);
const browser = await (process.env.SERIES_BROWSER ? connect(engine, process.env.SERIES_BROWSER) : launch(engine));
after(async () => {
  await browser.close();
  await server.close();
});

// The page at the prompt's start, the page's errors, its requests to
// another host and those that fail making the case fail. The groups that
// open pages of their own (a first visit, a phone, a file) get none.
async function openPage(context) {
  const page = await context.newPage();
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
  return { page, problems };
}

const ownPages = new Set(['visitors', 'limits', 'link', 'offline']);
const firstVisits = new Set(['visitors', 'offline']);
let shared = null;
for (const [name, run] of Object.entries(cases)) {
  test(name, { timeout: 300000 }, async () => {
    const own = firstVisits.has(group);
    const context = own ? await browser.browser.createBrowserContext() : (shared ??= await browser.browser.createBrowserContext());
    const pages = new Set(await context.pages());
    try {
      const tools = { context, url: server.url };
      if (ownPages.has(group))
        return await run(null, tools);
      const { page, problems } = await openPage(context);
      await run(page, tools);
      if (problems.length > 0)
        throw new Error(problems.join('\n'));
    } finally {
      if (own)
        await context.close();
      else
        await Promise.all((await context.pages()).filter((page) => !pages.has(page)).map((page) => page.close()));
    }
  });
}
