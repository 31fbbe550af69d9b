// The page as it is served: index.html with its module and its style sheets
// inside it, so that a visitor's browser has the page's code with its first
// response instead of after two more round trips (the modules, then what
// they import). Run by the build (CMakeLists.txt here):
//
//   node inline.mjs FROM TO
//
// FROM is a folder with index.html and the files it names; TO/index.html
// is written. Each <script type="module" src="…"> becomes one inline module
// of that module and everything it imports, dynamic imports included,
// bundled and minified by esbuild; each <link rel="stylesheet" href="…">
// becomes a <style> with that sheet's text. Everything else stays as it stands.
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { build } from 'esbuild';

const [from, to] = process.argv.slice(2);
if (!from || !to) {
  console.error('usage: node inline.mjs FROM TO');
  process.exit(2);
}

// esbuild writes "</script" escaped in the code it bundles; a text that holds
// one would end its element early, and "<!--" would change how the rest of
// a script is read.
function inlined(text, element) {
  if (new RegExp(`</${element}|<!--`, 'i').test(text))
    throw new Error(`${element} text that HTML would not read as such`);
  return text;
}

async function bundled(entry) {
  const result = await build({
    entryPoints: [join(from, entry)],
    bundle: true,
    format: 'esm',
    minify: true,
    write: false,
    logLevel: 'warning',
  });
  return inlined(result.outputFiles[0].text.trimEnd(), 'script');
}

async function styled(sheet) {
  return inlined((await readFile(join(from, sheet), 'utf8')).trimEnd(), 'style');
}

// Replaces every match of pattern, each by the text make gives for it.
async function replaceEach(text, pattern, make) {
  const parts = await Promise.all([...text.matchAll(pattern)].map((match) => make(match[1])));
  let at = 0;
  return text.replace(pattern, () => parts[at++]);
}

const modules = /<script type="module" src="([^"]+)"><\/script>/g;
const sheets = /<link rel="stylesheet" href="([^"]+)">/g;
let html = await readFile(join(from, 'index.html'), 'utf8');
// A file the page names in another form would be missing from TO.
for (const tag of html.match(/<script[^>]*\ssrc=[^>]*>|<link[^>]*stylesheet[^>]*>/gi) ?? []) {
  if (!/^<script type="module" src="[^"]+">$|^<link rel="stylesheet" href="[^"]+">$/.test(tag))
    throw new Error(`not inlined, in a form this does not read: ${tag}`);
}
html = await replaceEach(html, modules, async (entry) => `<script type="module">${await bundled(entry)}</script>`);
html = await replaceEach(html, sheets, async (sheet) => `<style>${await styled(sheet)}</style>`);
await writeFile(join(to, 'index.html'), html);
