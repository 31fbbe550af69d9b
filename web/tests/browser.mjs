// What the browser tests and the load-time benchmark share: a static server
// for a folder on 127.0.0.1, a browser headless, and the terminal's
// rows as the page shows them.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Serves root on an unused port; close() stops it, its connections too.
// With gzip, a request that accepts it gets the file gzipped, as static
// hosts send it.
export async function serve(root, { gzip = false } = {}) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname));
    try {
      let body = await readFile(join(root, path.endsWith('/') ? path + 'index.html' : path));
      const headers = { 'Content-Type': types[extname(path)] ?? 'text/html' };
      if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
        body = gzipSync(body, { level: 9 });
        Object.assign(headers, { 'Content-Encoding': 'gzip', Vary: 'Accept-Encoding' });
      }
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // A browser may hold a connection open past its last request.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// Debian's Chromium (without the sandbox only as root, where Chromium
// refuses to start with it), or its Firefox ESR through WebDriver BiDi,
// headless, each with a profile of its own, removed once the browser has
// exited: gone then resolves, and close() waits for it. args go to
// Chromium's command line, prefs to Firefox's profile.
export async function launch(engine = 'chromium', { args: extraArgs = [], prefs = {} } = {}) {
  const profile = await mkdtemp(join(tmpdir(), `series-${engine}-`));
  let browser;
  if (engine === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, userDataDir: profile,
      extraPrefsFirefox: prefs,
    });
  } else {
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`, ...extraArgs];
    if (process.getuid() === 0)
      args.push('--no-sandbox');
    // A port rather than a pipe, so that other processes can connect.
    browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium', headless: false, ignoreDefaultArgs: true, args,
    });
  }
  const gone = new Promise((resolve) => browser.process().once('exit', resolve))
    .then(() => rm(profile, { recursive: true, force: true }));
  return {
    browser,
    gone,
    close: async () => {
      await browser.close();
      await gone;
    },
  };
}

// The browser another process launched, at the endpoint on its file's
// first line; close() leaves it running. Firefox takes one WebDriver
// session at a time.
export async function connect(engine, file) {
  const browser = await puppeteer.connect({
    browserWSEndpoint: (await readFile(file, 'utf8')).split('\n')[0],
    protocol: engine === 'firefox' ? 'webDriverBiDi' : 'cdp',
  });
  return { browser, close: () => browser.disconnect() };
}

// The terminal's rows as text, the blanks at their ends dropped, through
// xterm.js's buffer, which the page hands out on the terminal's element.
// None before the page has made it. In page.
export const screenRows = () => {
  const terminal = document.getElementById('terminal')?.terminal;
  if (!terminal)
    return [];
  const buffer = terminal.buffer.active;
  return Array.from({ length: terminal.rows }, (_, i) => buffer.getLine(buffer.viewportY + i)?.translateToString(true).trimEnd() ?? '');
};
