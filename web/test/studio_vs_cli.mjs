// The page's pipeline (studio.js) against tarnwick-cli: the preview converts a kept fitted picture
// under the original's name, which must give exactly the files, messages and pixels of the whole
// command run over the original. A table of pictures times option sets as the page's controls
// make them; one studio over all of them, so that kept fitted pictures are reused as on the page.
// Usage: node studio_vs_cli.mjs TARNWICK_CLI SITE_DIR (the built page: studio.js, tarnwick.mjs)
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { runNative } from './native.mjs';
import { damaged, pictures } from './pictures.mjs';

const [cliGiven, siteGiven] = process.argv.slice(2);
if (!cliGiven || !siteGiven) {
  console.error('usage: node studio_vs_cli.mjs TARNWICK_CLI SITE_DIR');
  process.exit(2);
}
const cli = path.resolve(cliGiven);
const site = path.resolve(siteGiven);
const module = (name) => import(pathToFileURL(path.join(site, name)).href);
const { load } = await module('tarnwick.mjs');
const { Studio } = await module('studio.js');
const { argsFor, DEFAULTS, FIT_KEYS } = await module('options.js');

const core = await load({ wasmBinary: fs.readFileSync(path.join(site, 'tarnwick.wasm')) });
// The core called in this thread, in place of the page's worker.
const studio = new Studio({ busy: false, run: async (...a) => core.run(...a), view: async (...a) => core.view(...a), cancel() {} });

const optionSets = [
  {},
  { conversion: 'mono' },
  { conversion: 'mono', threshold: 90, grey: 'luma', dither: 'atkinson', resize: '16x8', format: 'c', layout: 'pages', oneIs: 'white', padding: 'black', name: 'logo' },
  { conversion: 'mono', dither: 'ordered', crop: '5x4+1+2', resize: '11x7', fit: 'cover', format: 'bin', layout: 'rows-lsb', oneIs: 'black' },
  { conversion: 'mono', resize: '16x8', fit: 'stretch', format: 'lvgl', name: 'img', background: '#336699' },
  { conversion: '16' },
  { conversion: '16', paletteMethod: 'median-cut', dither: 'floyd-steinberg', resize: '9x', filter: 'nearest', rotate: '90', flip: 'h', format: 'c', palette: 'rgb565', progmem: true, split: true },
  { conversion: 'copy', format: 'bin', layout: 'rgb565', resize: 'x9', background: 'black' },
  { conversion: 'none', format: 'c', layout: 'grey4', grey: 'luma', rotate: '270' },
  { conversion: 'none', source: 'logo', flip: 'v', oneIs: 'black' },
  { conversion: 'darken', format: 'lvgl', layout: 'rgb565-swapped' },
  { conversion: 'invert', format: 'lvgl-bin', lvgl: '8' },
  { conversion: 'mono', format: 'c', frames: true },
  { conversion: 'mono', crop: '500x500+0+0' },
  { conversion: 'mono', format: 'c', layout: 'rgb565' },
].map((set) => ({ ...DEFAULTS, ...set }));

const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
let failures = 0;
let cases = 0;
for (const [name, bytes] of [...pictures, ...damaged]) {
  const picture = await studio.add({ name, bytes });
  for (const o of optionSets) {
    ++cases;
    const args = argsFor(o, [name]);
    const native = runNative(cli, [[name, bytes]], args);
    const shown = await studio.preview(picture, o);
    const problems = [];
    if (shown.status !== native.status) problems.push(`status ${native.status} native, ${shown.status} studio`);
    if (shown.stderr !== native.stderr.toString()) problems.push(`stderr ${JSON.stringify(native.stderr.toString())} native, ${JSON.stringify(shown.stderr)} studio`);
    const written = Object.keys(native.files).filter((n) => n.startsWith('out/')).sort();
    const given = shown.outputs.map((f) => `out/${f.name}`).sort();
    if (!same(written, given)) problems.push(`files ${written.join(' ')} native, ${given.join(' ')} studio`);
    for (const file of shown.outputs) {
      const theirs = native.files[`out/${file.name}`];
      if (theirs && !Buffer.from(file.bytes).equals(theirs)) problems.push(`${file.name} differs`);
    }
    if (native.status === 0) {
      // The pixels shown: the converted BMP's, or for no conversion the fitted picture's.
      let bmp = native.files[written.find((n) => n.endsWith('.bmp'))];
      if (o.conversion === 'none') {
        const copy = { ...DEFAULTS, conversion: 'copy' };
        for (const key of FIT_KEYS) copy[key] = o[key];
        bmp = runNative(cli, [[name, bytes]], argsFor(copy, [name])).files[`out/${name.replace(/\.[^.]*$/, '')}.bmp`];
      }
      const want = core.view(bmp, { oneIs: o.oneIs || 'stored', grey: o.grey });
      const view = shown.view;
      if (!view) problems.push('no preview');
      else if (view.width !== want.width || view.height !== want.height || !same(view.rgba, want.rgba)) problems.push('preview pixels differ');
      else if ((want.bits === null) !== (view.bits === null) || (want.bits && !same(view.bits, want.bits))) problems.push('preview bits differ');
    }
    if (problems.length) {
      ++failures;
      console.error(`FAIL ${name}: ${args.join(' ')}\n  ${problems.join('\n  ')}`);
    }
  }
}
// The browser's own limit, 256 MiB of pixels where the command line takes 1 GiB: a header that
// claims 10000 x 10000 at 24 bpp, and a resize to 12000 x 8000, are refused in its words.
const huge = Buffer.alloc(54);
huge.write('BM', 0, 'latin1');
huge.writeUInt32LE(54, 10);
huge.writeUInt32LE(40, 14);
huge.writeInt32LE(10000, 18);
huge.writeInt32LE(10000, 22);
huge.writeUInt16LE(1, 26);
huge.writeUInt16LE(24, 28);
for (const [name, bytes, o] of [['huge.bmp', huge, {}], ['small.bmp', pictures[3][1], { conversion: 'mono', resize: '12000x8000' }]]) {
  ++cases;
  const shown = await studio.preview(await studio.add({ name, bytes }), { ...DEFAULTS, ...o });
  const want = `tarnwick-cli: ${name}: The picture is too large: its pixels would take more than 256 MiB of memory.\n`;
  if (shown.status !== 1 || shown.stderr !== want) {
    ++failures;
    console.error(`FAIL ${name}: ${JSON.stringify(shown.stderr)}, status ${shown.status}`);
  }
}

console.log(`${cases - failures} of ${cases} previews as tarnwick-cli${failures ? `, ${failures} differ` : ''}`);
process.exit(failures ? 1 : 0);
