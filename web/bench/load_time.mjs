// The site's size and its load as a first visitor meets it, beside a floor:
// a bare page that only loads xterm.js and writes the same prompt; then
// Lighthouse's scores for the site.
//
//   node web/bench/load_time.mjs SITE [LOADS]
//
// Sizes are each file gzipped at level 9, added up. Each page is served
// two ways: by python3 -m http.server, as the README serves the site, which
// sends the files as they are, and by a server that gzips them, as static
// hosts do. Every load is a first visit (a browser context of its own,
// nothing cached), over Chrome's "Fast 3G" (180 KB/s down, 562.5 ms of
// latency) and over the loopback as it is. Times are the page's clock (0 at
// the start of the navigation): the first readable text (the first
// contentful paint) and the prompt's row showing in the terminal, the
// median over LOADS loads (5 unless given) and their range. Lighthouse 12
// (its mobile settings: a simulated slow 4G link and a slower processor)
// then scores the site behind each server, in Debian's Chromium.
import { spawn } from 'node:child_process';
import { copyFile, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import lighthouse from 'lighthouse';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { launch, serve } from '../tests/browser.mjs';

const [site, loadsArg] = process.argv.slice(2);
if (!site) {
  console.error('usage: node web/bench/load_time.mjs SITE [LOADS]');
  process.exit(2);
}
const loads = Number(loadsArg ?? 5);
const prompt = 'Type the nummber of terms:';
const links = { 'Fast 3G': PredefinedNetworkConditions['Fast 3G'], loopback: null };

async function gzipSizes(dir) {
  const sizes = {};
  for (const name of (await readdir(dir)).sort())
    sizes[name] = gzipSync(await readFile(join(dir, name)), { level: 9 }).length;
  return sizes;
}

// python3 -m http.server on an unused port, once it says where it listens.
async function pythonServer(dir) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '-d', dir, '0'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      const found = /port (\d+)/.exec(out);
      if (found)
        resolve(found[1]);
    });
    child.once('exit', (code) => reject(new Error(`python3 -m http.server exited with ${code}`)));
  });
  child.stdout.resume();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill();
    }),
  };
}

const servers = {
  'http.server': pythonServer,
  gzip: (dir) => serve(dir, { gzip: true }),
};

// In the page from its start: the time the prompt's row first reads as the
// prompt, and the time of the first contentful paint, as loadTimes once
// both are known.
function watch(prompt) {
  const textShown = new Promise((resolve) => {
    new PerformanceObserver((list) => {
      const paint = list.getEntriesByName('first-contentful-paint')[0];
      if (paint)
        resolve(paint.startTime);
    }).observe({ type: 'paint', buffered: true });
  });
  const promptShown = new Promise((resolve) => {
    new MutationObserver((_, observer) => {
      const row = document.querySelectorAll('.xterm-rows > div')[2];
      if (row?.textContent.replace(/\u00a0/g, ' ').trimEnd() === prompt) {
        observer.disconnect();
        resolve(performance.now());
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  Promise.all([promptShown, textShown]).then((times) => { window.loadTimes = times; });
}

async function load(browser, url, link) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    // From the network, not from the site's service worker.
    await page.setBypassServiceWorker(true);
    await page.emulateNetworkConditions(link);
    await page.evaluateOnNewDocument(watch, prompt);
    let wasmFetches = 0;
    page.on('response', (response) => { wasmFetches += response.url().endsWith('.wasm'); });
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    const [shown, text] = await (await page.waitForFunction(() => window.loadTimes, { timeout: 60000 })).jsonValue();
    if (wasmFetches > 1)
      console.warn(`${url}: the wasm was fetched ${wasmFetches} times`);
    return { text, shown };
  } finally {
    await context.close();
  }
}

const figure = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `${median.toFixed(0)} ms (${sorted[0].toFixed(0)}–${sorted.at(-1).toFixed(0)})`;
};

async function scores(browser, url) {
  const { port } = new URL(browser.wsEndpoint());
  const { lhr } = await lighthouse(url, {
    port: Number(port),
    output: 'json',
    logLevel: 'error',
    onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
  });
  const categories = Object.values(lhr.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`);
  const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index']
    .map((id) => `${lhr.audits[id].title} ${lhr.audits[id].displayValue}`);
  const failed = Object.values(lhr.categories)
    .flatMap((c) => c.auditRefs.filter((ref) => ref.weight > 0 && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1))
    .map((ref) => ref.id);
  return `${categories.join(', ')}; ${metrics.join(', ')}${failed.length > 0 ? `; short of full marks: ${failed.join(', ')}` : ''}`;
}

const floor = await mkdtemp(join(tmpdir(), 'series-floor-'));
const chromium = await launch();
try {
  for (const file of ['lib/xterm.mjs', 'css/xterm.css'])
    await copyFile(fileURLToPath(new URL(`../node_modules/@xterm/xterm/${file}`, import.meta.url)), join(floor, basename(file)));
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
    const sizes = await gzipSizes(dir);
    const total = Object.values(sizes).reduce((a, b) => a + b, 0);
    console.log(`${name}: ${(total / 1024).toFixed(1)} KiB gzip (${Object.entries(sizes).map(([n, s]) => `${n} ${(s / 1024).toFixed(1)}`).join(', ')})`);
  }
  for (const [serverName, start] of Object.entries(servers)) {
    for (const [name, dir] of [['site', site], ['floor', floor]]) {
      const server = await start(dir);
      try {
        for (const [linkName, link] of Object.entries(links)) {
          const times = [];
          for (let i = 0; i < loads; i++)
            times.push(await load(chromium.browser, server.url, link));
          console.log(`${name}, ${serverName}, ${linkName}: text ${figure(times.map((t) => t.text))}, prompt ${figure(times.map((t) => t.shown))}`);
        }
        if (name === 'site')
          console.log(`site, ${serverName}, Lighthouse: ${await scores(chromium.browser, server.url)}`);
      } finally {
        await server.close();
      }
    }
  }
} finally {
  await chromium.close();
  await rm(floor, { recursive: true, force: true });
}
