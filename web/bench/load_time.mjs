// The site's size and the time from a page's load to the prompt, beside a
// floor: a bare page that only loads xterm.js and writes the same prompt.
//
//   node web/bench/load_time.mjs SITE [LOADS]
//
// Sizes are each file gzipped at level 9, added up. A load's time is the
// page's clock (0 at the start of the navigation) when the prompt's row
// first shows in the terminal; the first load is in a fresh profile, the
// others reload the page. Prints the first and the median of the others.
import { copyFile, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, serve } from '../tests/browser.mjs';

const [site, loadsArg] = process.argv.slice(2);
const loads = Number(loadsArg ?? 20);
const prompt = 'Type the nummber of terms:';

async function gzipSize(dir) {
  let total = 0;
  const sizes = {};
  for (const name of await readdir(dir)) {
    sizes[name] = gzipSync(await readFile(join(dir, name)), { level: 9 }).length;
    total += sizes[name];
  }
  return { total, sizes };
}

async function loadTimes(dir) {
  const server = await serve(dir);
  const chromium = await launch();
  const times = [];
  try {
    const page = await chromium.browser.newPage();
    // The reloads from the network, not from the site's service worker.
    await page.setBypassServiceWorker(true);
    for (let i = 0; i < loads; i++) {
      await (i === 0 ? page.goto(server.url) : page.reload());
      times.push(await page.waitForFunction((prompt) => {
        const row = document.querySelectorAll('.xterm-rows > div')[2];
        return row?.textContent.replace(/\u00a0/g, ' ').trimEnd() === prompt && performance.now();
      }, { polling: 'mutation', timeout: 20000 }, prompt).then((handle) => handle.jsonValue()));
    }
  } finally {
    await chromium.close();
    await server.close();
  }
  const rest = times.slice(1).sort((a, b) => a - b);
  return { first: times[0], median: rest[Math.floor(rest.length / 2)] };
}

const floor = await mkdtemp(join(tmpdir(), 'series-floor-'));
try {
  await copyFile(join(site, 'xterm.mjs'), join(floor, 'xterm.mjs'));
  await copyFile(join(site, 'xterm.css'), join(floor, 'xterm.css'));
  await writeFile(join(floor, 'index.html'), `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title>
<link rel="stylesheet" href="xterm.css">
<script type="module">
import { Terminal } from './xterm.mjs';
const terminal = new Terminal({ cols: 80, rows: 25, convertEol: true });
terminal.open(document.getElementById('terminal'));
terminal.write('\\n\\n${prompt} ');
</script></head><body><div id="terminal"></div></body></html>
`);
  for (const [name, dir] of [['site', site], ['floor', floor]]) {
    const { total, sizes } = await gzipSize(dir);
    const { first, median } = await loadTimes(dir);
    console.log(`${name}: ${(total / 1024).toFixed(1)} KiB gzip (${Object.entries(sizes).map(([n, s]) => `${n} ${s}`).join(', ')})`);
    console.log(`${name}: prompt ${first.toFixed(0)} ms after the first load's start, median ${median.toFixed(0)} ms over ${loads - 1} reloads`);
  }
} finally {
  await rm(floor, { recursive: true, force: true });
}
