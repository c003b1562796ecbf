// The core in WebAssembly against tarnwick-cli: each picture of the table is decoded, converted and
// written by the smoke program (memory in, memory out) and by the native CLI (files), and the hex
// data files and C headers must be the same bytes; a damaged file must give the CLI's error text.
// Usage: node compare.mjs TARNWICK_CLI SMOKE_JS
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { palettePng4 } from '../test/pictures.mjs';
import { bmp24, loadSmoke } from './smoke.mjs';

const [cliGiven, smokeJs] = process.argv.slice(2);
if (!cliGiven || !smokeJs) {
  console.error('usage: node compare.mjs TARNWICK_CLI SMOKE_JS');
  process.exit(2);
}
const cli = path.resolve(cliGiven); // it runs in the pictures' folder
const here = path.dirname(fileURLToPath(import.meta.url));
const seeds = path.join(here, '..', '..', 'tests', 'data');

const smoke = await loadSmoke(smokeJs);

// The CLI's arguments for `job` on `name`, writing `out`.
function cliArgs(name, job, out) {
  const [what, how] = job.split(':');
  if (what === 'original') return ['hex', name, '-o', out];
  const args = ['convert', what === 'mono' ? '--mono' : '--16', name, '--hex', out];
  if (how === 'median-cut') args.push('--palette-method', how);
  else if (how) args.push('--dither', how);
  return args;
}

// Runs `job` natively in `dir`, where the picture is `name`: {hex, header} or {error: stderr}.
function runNative(dir, name, job) {
  const result = {};
  for (const [key, out, extra] of [['hex', 'out.txt', []], ['header', 'out.h', ['--format', 'c']]]) {
    fs.rmSync(path.join(dir, out), { force: true });
    const run = spawnSync(cli, [...cliArgs(name, job, out), ...extra], { cwd: dir, encoding: 'utf8' });
    if (run.error) throw run.error;
    if (run.status !== 0) return { error: run.stderr, status: run.status };
    result[key] = fs.readFileSync(path.join(dir, out));
  }
  return result;
}

// A baseline JPEG whose frame header claims 12-bit samples, which libjpeg's 8-bit build refuses.
function withPrecision12(jpeg) {
  const copy = Buffer.from(jpeg);
  const frame = copy.indexOf(Buffer.from([0xff, 0xc0]));
  if (frame < 0) throw new Error('no baseline frame header');
  copy[frame + 4] = 12;
  return copy;
}

// Smooth colours with some grain, as a photo has.
const photo = (x, y) => [
  Math.round(127.5 + 127.5 * Math.sin(x / 41) * Math.cos(y / 29)),
  Math.round(127.5 + 127.5 * Math.cos((x + y) / 57)),
  (x * 3 + y * 5 + ((x * 7919 + y * 104729) % 23)) % 256,
];
const sixteen = Array.from({ length: 16 }, (_, i) => [(i * 53) % 256, (i * 97 + 30) % 256, (i * 31 + 200) % 256]);
const seed = (folder, name) => fs.readFileSync(path.join(seeds, folder, name));

// name, bytes, jobs ("original" or a conversion, ":" its dither or palette method).
const table = [
  ['gradient_37x23.bmp', bmp24(37, 23, (x, y) => [x * 7, y * 11, (x * y) % 256]),
    ['original', 'mono', 'mono:floyd-steinberg', '16', '16:median-cut', '16:ordered']],
  ['waves_301x201.bmp', bmp24(301, 201, (x, y) => [
    Math.round(127.5 + 127.5 * Math.sin(x / 17)), Math.round(127.5 + 127.5 * Math.cos(y / 13)), (x + 2 * y) % 256]),
  ['16', '16:median-cut', '16:floyd-steinberg', 'mono:atkinson']],
  ['sixteen_45x17.png', palettePng4(45, 17, sixteen, (x, y) => (x + 3 * y) % 16), ['original', 'mono']],
  ['ycbcr_420_odd.jpg', seed('fuzz-seeds-jpeg', 'ycbcr_420_odd.jpg'), ['original', 'mono', '16']],
  // Photo-sized JPEGs (4:2:0, odd sizes), where libjpeg-turbo's x86 SIMD decodes natively and its C
  // paths in wasm.
  ['photo_641x479.jpg', smoke.jpeg(641, 479, photo), ['original', '16', 'mono:floyd-steinberg']],
  ['photo_333x201_progressive.jpg', smoke.jpeg(333, 201, photo, { quality: 60, progressive: true }), ['original', '16']],
  ['progressive.jpg', seed('fuzz-seeds-jpeg', 'progressive.jpg'), ['original', '16']],
  ['cmyk.jpg', seed('fuzz-seeds-jpeg', 'cmyk.jpg'), ['original']],
  ['forty_colours.gif', seed('fuzz-seeds-gif', 'forty_colours.gif'), ['original', 'mono']],
  ['interlaced_7x13.gif', seed('fuzz-seeds-gif', 'interlaced_7x13.gif'), ['original', 'mono']],
  ['five_colours_transparent.gif', seed('fuzz-seeds-gif', 'five_colours_transparent.gif'), ['original']],
  ['rgba.png', seed('fuzz-seeds-png', 'rgba.png'), ['original', 'mono']],
  // More of the readers' paths, as loaded: restart markers, grey, many scans, 4:2:0 at an odd size,
  // 16-bit and interlaced PNGs, a transparent palette, GIF frames.
  ...[['fuzz-seeds-jpeg', 'restart.jpg'], ['fuzz-seeds-jpeg', 'grey.jpg'], ['fuzz-seeds-jpeg', 'scans_49_colour_420.jpg'],
    ['fuzz-seeds-jpeg', 'wide_2000x1_420_progressive.jpg'], ['fuzz-seeds-png', 'interlaced_37x23_rgba16.png'],
    ['fuzz-seeds-png', 'interlaced_9x1_palette4.png'], ['fuzz-seeds-png', 'palette5_trns.png'],
    ['fuzz-seeds-png', 'grey16.png'], ['fuzz-seeds-gif', 'animated.gif'], ['fuzz-seeds-gif', 'frame_past_screen.gif'],
  ].map(([folder, name]) => [name, seed(folder, name), ['original']]),
  ['truncated.jpg', seed('fuzz-seeds-jpeg', 'truncated.jpg'), ['original']],
  // libjpeg stops it with its own error (a longjmp out of the library).
  ['precision_12.jpg', withPrecision12(seed('fuzz-seeds-jpeg', 'ycbcr.jpg')), ['original']],
  ['truncated.png', seed('fuzz-seeds-png', 'truncated.png'), ['original']],
];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-web-'));
let failures = 0;
let compared = 0;
try {
  for (const [name, bytes, jobs] of table) {
    fs.writeFileSync(path.join(dir, name), bytes);
    for (const job of jobs) {
      const wasm = smoke.run(bytes, name, job);
      const native = runNative(dir, name, job);
      const what = `${name} ${job}`;
      if (native.error !== undefined || wasm.error !== undefined) {
        // The CLI says "tarnwick-cli: NAME: TEXT", TEXT ending in "." as the error box shows it.
        const text = wasm.error === undefined ? undefined : wasm.error.replace(/([^.])$/, '$1.');
        const expected = `tarnwick-cli: ${name}: ${text}\n`;
        ++compared;
        if (native.error !== expected) {
          console.error(`FAIL ${what}: native ${JSON.stringify(native.error)}, wasm ${JSON.stringify(wasm.error)}`);
          ++failures;
        }
        continue;
      }
      // A palette PNG of 16 colours stays 4 bpp with its own table, as in the CLI.
      if (name.startsWith('sixteen_') && job === 'original') {
        const text = wasm.hex.toString('latin1');
        const table = sixteen.map(([r, g, b]) => `0xFF${[r, g, b].map((v) => v.toString(16).toUpperCase().padStart(2, '0')).join('')}`);
        if (!text.includes('Image in 4bpp format') || !table.every((word) => text.includes(word))) {
          console.error(`FAIL ${what}: not 4 bpp with its palette`);
          ++failures;
        }
      }
      for (const key of ['hex', 'header']) {
        ++compared;
        if (!native[key].equals(wasm[key])) {
          console.error(`FAIL ${what} ${key}: ${wasm[key].length} bytes in wasm, ${native[key].length} native`);
          ++failures;
        }
      }
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
console.log(`${compared - failures} of ${compared} outputs identical${failures ? `, ${failures} differ` : ''}`);
process.exit(failures ? 1 : 0);
