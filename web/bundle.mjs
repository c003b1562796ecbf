// Writes the self-contained studio: one HTML file that works opened from disk (file://), with no
// other file and no network. From the assembled site folder (scripts/web.sh build):
//   - the page's stylesheets inlined as <style>;
//   - the page's module scripts bundled into one inline <script type="module"> (tarnwick.mjs and
//     marked with them);
//   - the worker's script (worker.js with tarnwick.mjs, as one classic script) as text in
//     #tarnwick-worker, which the page starts from a Blob, since a file:// page may not load a
//     worker from disk;
//   - tarnwick.wasm in base64 in #tarnwick-wasm, and displays.md in #tarnwick-displays-md.
// Usage: node web/bundle.mjs [SITE_DIR [OUT_FILE]]  (defaults build-web/site, build-web/tarnwick-studio.html)
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = path.resolve(process.argv[2] ?? path.join(root, 'build-web', 'site'));
const out = path.resolve(process.argv[3] ?? path.join(root, 'build-web', 'tarnwick-studio.html'));

class BundleError extends Error {}

// The attributes of one start tag, names lower-cased ("<link rel=stylesheet href='a.css'>").
function attributesOf(tag) {
  const attributes = {};
  const pattern = /([^\s"'<>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;
  const body = tag.replace(/^<[a-zA-Z]+/, '').replace(/\/?>$/, '');
  for (const m of body.matchAll(pattern)) attributes[m[1].toLowerCase()] = m[2] ?? m[3] ?? m[4] ?? '';
  return attributes;
}

// A reference to a file of the site (not data:, blob:, another host or a fragment).
function isLocal(reference) {
  return reference !== '' && !/^(?:[a-z][a-z0-9+.-]*:|\/\/|#)/i.test(reference);
}

function sitePath(reference) {
  const file = path.resolve(site, decodeURIComponent(reference.split(/[?#]/)[0]));
  if (path.relative(site, file).startsWith('..')) throw new BundleError(`${reference} is outside ${site}`);
  return file;
}

// Text inside <script> ends at the first "</script"; after a "<!--", a "<script" before the next
// "-->" makes the parser skip the real end tag. Inside <style>, "</style" ends it. Such text cannot
// be carried verbatim: it is refused plainly.
function checkRawText(text, what, element) {
  const lower = text.toLowerCase();
  const refuse = (at, length, why) => {
    throw new BundleError(`${what} holds "${text.slice(at, at + length)}" (at ${at}), which would ${why}`);
  };
  const end = lower.indexOf(`</${element}`);
  if (end >= 0) refuse(end, element.length + 2, `end its <${element}>`);
  if (element === 'script') {
    for (let at = lower.indexOf('<!--'); at >= 0; at = lower.indexOf('<!--', at + 4)) {
      const close = lower.indexOf('-->', at + 4);
      const opened = lower.slice(at, close < 0 ? undefined : close).search(/<script[\s/>]/);
      if (opened >= 0) refuse(at + opened, 7, 'hide the end of its <script>');
    }
  }
  return text;
}

// In a module those sequences can stand only in strings, templates, regular expressions and
// comments (marked's HTML rules have both), where "\x3C" is the same "<": it is written so. An
// escaped "\<" becomes "\x3C" alone, the backslash being part of the escape it replaces.
function escapeForScript(js) {
  return js.replace(/(\\*)<(?=!--|\/script)/gi, (_, slashes) => `${slashes.slice(slashes.length % 2)}\\x3C`);
}

const mimeOf = { '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon', '.gif': 'image/gif',
  '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.webp': 'image/webp', '.bmp': 'image/bmp' };

async function dataUrl(reference) {
  const file = sitePath(reference);
  const mime = mimeOf[path.extname(file).toLowerCase()];
  if (!mime) throw new BundleError(`${reference}: no way to inline this kind of file`);
  return `data:${mime};base64,${(await readFile(file)).toString('base64')}`;
}

// The stylesheet with its url(...) references inlined, so it needs no other file either.
async function inlineCss(reference) {
  let css = await readFile(sitePath(reference), 'utf8');
  const urls = [...css.matchAll(/url\(\s*(["']?)([^"')]+)\1\s*\)/g)].filter((m) => isLocal(m[2]));
  for (const m of urls) {
    const relative = path.posix.join(path.posix.dirname(reference), m[2]);
    css = css.split(m[0]).join(`url("${await dataUrl(relative)}")`);
  }
  return checkRawText(css, reference, 'style');
}

// The carried scripts have no address to find files by (the worker runs from a blob: URL, and
// emscripten's default is `new URL('tarnwick.wasm', import.meta.url)`), and they are always handed
// the wasm's bytes: their tarnwick.mjs is wrapped so that load() locates nothing.
// The worker is a classic script (a page opened from disk may not start a module worker), which
// cannot hold a top-level await: tarnwick.mjs's node-only start (web/node_glue.mjs), which awaits
// node:module in node only, is given a stand-in there that nothing in a browser ever calls.
const nodeOnlyImport = /\(await import\((['"])node:module\1\)\)/g;

function corePlugin({ classic }) {
  const core = path.join(site, 'tarnwick.mjs');
  return {
    name: 'tarnwick-core',
    setup(build) {
      build.onResolve({ filter: /(^|\/)tarnwick\.mjs$/ }, (args) =>
        args.namespace === 'tarnwick-wrapper' ? { path: core } : { path: core, namespace: 'tarnwick-wrapper' });
      build.onLoad({ filter: /.*/, namespace: 'tarnwick-wrapper' }, () => ({
        contents: `import { load as loadCore } from ${JSON.stringify(core)};
export * from ${JSON.stringify(core)};
export function load(options = {}) { return loadCore({ locateFile: (name) => name, ...options }); }`,
        resolveDir: site,
        loader: 'js',
      }));
      if (!classic) return;
      build.onLoad({ filter: /(^|\/)tarnwick\.mjs$/ }, async (args) => {
        const text = await readFile(args.path, 'utf8');
        const found = text.match(nodeOnlyImport)?.length ?? 0;
        if (found !== 1) throw new BundleError(`tarnwick.mjs: ${found} node-only imports of node:module where 1 was expected`);
        return { contents: text.replace(nodeOnlyImport, '({ createRequire() { throw new Error("node only"); } })'), loader: 'js' };
      });
    },
  };
}

// One bundle of the given entries, as text: an ES module, or a classic script (`classic`).
// tarnwick.mjs imports node's modules in node only: they stay outside the bundle.
async function bundle(entries, name, { classic = false } = {}) {
  const source = entries.map((entry) => `import ${JSON.stringify('./' + entry)};`).join('\n');
  const result = await esbuild.build({
    // The entry is a made-up file beside them: named as one of them, it would import itself.
    stdin: { contents: source, resolveDir: site, sourcefile: '(bundle entry)', loader: 'js' },
    absWorkingDir: site,
    plugins: [corePlugin({ classic })],
    bundle: true,
    write: false,
    format: classic ? 'iife' : 'esm',
    // A classic script has no import.meta; only emscripten's default wasm address would read it.
    define: classic ? { 'import.meta.url': 'undefined' } : {},
    platform: 'browser',
    target: ['es2022'],
    external: ['node:*'],
    charset: 'utf8',
    legalComments: 'inline',
    logLevel: 'silent',
  }).catch((error) => {
    if (error instanceof BundleError) throw error;
    throw new BundleError(`${name}: ${error.errors?.map((e) => `${e.location?.file ?? ''}:${e.location?.line ?? ''} ${e.text}`).join('; ') ?? error.message}`);
  });
  const js = escapeForScript(result.outputFiles[0].text);
  // The escaped text must still be the same program: esbuild parses it once more.
  await esbuild.transform(js, { format: classic ? undefined : 'esm', target: ['es2022'], logLevel: 'silent' }).catch((error) => {
    throw new BundleError(`${name}: escaping "<" broke it: ${error.errors?.[0]?.text ?? error.message}`);
  });
  return checkRawText(js, name, 'script');
}

async function main() {
  let html = await readFile(path.join(site, 'index.html'), 'utf8');

  // Stylesheets and icons.
  const links = [...html.matchAll(/<link\b[^>]*>/gi)];
  for (const [tag] of links) {
    const { rel = '', href = '' } = attributesOf(tag);
    if (!isLocal(href)) continue;
    const rels = rel.toLowerCase().split(/\s+/);
    let replacement;
    if (rels.includes('stylesheet')) replacement = `<style>\n${await inlineCss(href)}</style>`;
    else if (rels.includes('icon')) replacement = tag.replace(href, await dataUrl(href));
    else if (rels.includes('modulepreload') || rels.includes('preload')) replacement = '';
    else throw new BundleError(`index.html: <link rel="${rel}" href="${href}"> cannot be inlined`);
    html = html.replace(tag, () => replacement);
  }

  // The page's module scripts, in their order, as one bundle where the first of them stood.
  const scripts = [...html.matchAll(/<script\b[^>]*>\s*<\/script\s*>/gi)]
    .map(([tag]) => ({ tag, ...attributesOf(tag) }))
    .filter(({ src = '' }) => isLocal(src));
  for (const script of scripts) {
    if ((script.type ?? '').toLowerCase() !== 'module') throw new BundleError(`index.html: ${script.tag} is not a module`);
  }
  if (scripts.length === 0) throw new BundleError('index.html has no <script type="module" src=...>');
  const page = await bundle(scripts.map(({ src }) => src), 'the page');

  // Whatever else points at a file would fail opened from disk: better now than in a browser.
  // (Checked before the bundles go in: their text is not markup.)
  let rest = html;
  for (const { tag } of scripts) rest = rest.replace(tag, '');
  const leftover = [...rest.matchAll(/<(?:script|link|img|source|iframe|embed|object)\b[^>]*?\s(?:src|href|data)\s*=\s*["']?([^"'\s>]+)/gi)]
    .map((m) => m[1]).filter(isLocal);
  if (leftover.length) throw new BundleError(`index.html still refers to ${leftover.join(', ')}`);

  const worker = await bundle(['worker.js'], 'worker.js', { classic: true });
  const wasm = (await readFile(path.join(site, 'tarnwick.wasm'))).toString('base64');
  const displays = checkRawText(await readFile(path.join(site, 'displays.md'), 'utf8'), 'displays.md', 'script');

  // The carried files first, so that they are in the document before any script looks for them;
  // each element's text is the file's, exactly.
  const carried = [
    `<script type="text/plain" id="tarnwick-worker">${worker}</script>`,
    `<script type="text/plain" id="tarnwick-wasm">${wasm}</script>`,
    `<script type="text/markdown" id="tarnwick-displays-md">${displays}</script>`,
  ].join('\n');
  scripts.forEach(({ tag }, i) => {
    html = html.replace(tag, () => (i === 0 ? `${carried}\n<script type="module">\n${page}</script>` : ''));
  });

  await writeFile(out, html);
  return Buffer.byteLength(html);
}

try {
  const size = await main();
  console.log(`${path.relative(process.cwd(), out) || out}: ${(size / 1024).toFixed(0)} KiB`);
} catch (error) {
  console.error(`bundle.mjs: ${error instanceof BundleError ? error.message : error.stack}`);
  process.exit(1);
}
