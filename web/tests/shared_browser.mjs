// One browser of an engine for a whole ctest run, which the groups connect
// to, each in a browser context of its own, rather than each launching its
// own: a start of Firefox costs some 7 s of processor time. CTest's fixture
// runs, before the groups and after them,
//
//   node shared_browser.mjs start|stop chromium|firefox FILE
//
// start leaves a keeper behind, detached so that ctest does not wait for
// it, which launches the browser, writes its endpoint and its own process
// id to FILE, and removes FILE once the browser has exited and its profile
// is gone. stop signals the keeper and waits for that. On the signal the
// keeper ends the browser (puppeteer kills its processes), as it does once
// ctest is gone (interrupted, say), so it never outlives the run.
import { spawn } from 'node:child_process';
import { existsSync, openSync } from 'node:fs';
import { readFile, rename, rm, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';

const [mode, engine, file, ctest] = process.argv.slice(2);
const log = `${file}.log`;

if (mode === 'start') {
  await rm(file, { force: true });
  // The keeper's errors go to a file, since nothing reads a pipe once start has exited.
  const keeper = spawn(process.execPath, [fileURLToPath(import.meta.url), 'keep', engine, file, String(process.ppid)],
    { detached: true, stdio: ['ignore', 'pipe', openSync(log, 'w')] });
  const ready = await new Promise((resolve) => {
    keeper.stdout.once('data', () => resolve(true));
    keeper.once('exit', () => resolve(false));
  });
  if (!ready)
    console.error(`the keeper of ${engine} ended:\n${await readFile(log, 'utf8')}`);
  process.exit(ready ? 0 : 1);
} else if (mode === 'keep') {
  const { browser, gone } = await launch(engine);
  const endpoint = browser.wsEndpoint();
  // Firefox takes one WebDriver session at a time: the groups', in turn.
  await browser.disconnect();
  await writeFile(`${file}.new`, `${endpoint}\n${process.pid}\n`);
  await rename(`${file}.new`, file);
  process.stdout.write('ready\n');
  const watch = setInterval(() => {
    try {
      process.kill(Number(ctest), 0);
    } catch {
      clearInterval(watch);
      process.kill(process.pid, 'SIGTERM');
    }
  }, 1000);
  await gone;
  clearInterval(watch);
  await rm(file, { force: true });
} else if (mode === 'stop') {
  if (!existsSync(file)) // start failed, and said so
    process.exit(0);
  process.kill(Number((await readFile(file, 'utf8')).split('\n')[1]), 'SIGTERM');
  const deadline = Date.now() + 60000;
  while (existsSync(file)) {
    if (Date.now() > deadline)
      throw new Error(`${engine} still runs, or its keeper does:\n${await readFile(log, 'utf8')}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
} else {
  console.error('usage: node shared_browser.mjs start|stop chromium|firefox FILE');
  process.exit(2);
}
