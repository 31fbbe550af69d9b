// The time from Enter to the sum on the terminal, and to the look inside
// the sum under it, for a count.
//
//   node web/bench/sum_time.mjs SITE [COUNT] [RUNS]
//
// Each time is the page's clock from the Enter key's keydown (on the
// window, before the terminal takes it) to the sum's row showing it, and to
// the section inside the sum showing; the first run loads uPlot and the
// sampling instance. Prints the first run and the median of the others.
import { launch, serve } from '../tests/browser.mjs';

const [site, count = '1e9', runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 21);

const server = await serve(site);
const chromium = await launch();
const times = [];
try {
  const page = await chromium.browser.newPage();
  await page.goto(server.url);
  for (let i = 0; i < runs; i++) {
    // The prompt on a cleared screen: row 5 holds no sum yet.
    await page.waitForFunction(() => {
      const rows = document.querySelectorAll('.xterm-rows > div');
      return rows[2]?.textContent.includes('terms:') && rows[5]?.textContent.trim() === '';
    }, { polling: 'mutation', timeout: 20000 });
    await page.keyboard.type(count);
    await page.evaluate(() => {
      window.sumTimes = new Promise((resolve) => {
        let start;
        let sum;
        addEventListener('keydown', () => { start = performance.now(); }, { once: true, capture: true });
        new MutationObserver((_, observer) => {
          if (sum === undefined && document.querySelectorAll('.xterm-rows > div')[5]?.textContent.includes('Sum'))
            sum = performance.now() - start;
          if (sum !== undefined && !document.getElementById('inside').hidden) {
            observer.disconnect();
            resolve({ sum, inside: performance.now() - start });
          }
        }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      });
    });
    await page.keyboard.press('Enter');
    times.push(await page.evaluate(() => window.sumTimes));
    await page.keyboard.press('x');
    await page.waitForSelector('#ended:not([hidden])');
    await page.click('#again');
  }
} finally {
  await chromium.close();
  await server.close();
}
const median = (key) => times.slice(1).map((t) => t[key]).sort((a, b) => a - b)[Math.floor((times.length - 1) / 2)];
console.log(`count ${count}: the sum ${times[0].sum.toFixed(0)} ms after Enter in the first run, median ${median('sum').toFixed(0)} ms over ${runs - 1}`);
console.log(`count ${count}: inside the sum ${times[0].inside.toFixed(0)} ms after Enter in the first run, median ${median('inside').toFixed(0)} ms`);
