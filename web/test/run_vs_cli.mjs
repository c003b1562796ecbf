// run() of the wasm core against the native tarnwick-cli: a table of pictures (BMP of 1, 4 and 24
// bpp, palette and RGBA PNGs, JPEGs, GIFs; odd widths) times argument lists (conversions, dithers,
// fitting, every layout and format, --split, --padding, standard output, errors). Each case runs
// natively in a folder of its own and through run() with the same input by name; the exit status,
// standard output, standard error and every file written must be the same bytes.
// Usage: node run_vs_cli.mjs TARNWICK_CLI TARNWICK_MJS
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [cliGiven, moduleGiven] = process.argv.slice(2);
if (!cliGiven || !moduleGiven) {
  console.error('usage: node run_vs_cli.mjs TARNWICK_CLI TARNWICK_MJS');
  process.exit(2);
}
const cli = path.resolve(cliGiven);
const modulePath = path.resolve(moduleGiven);
const here = path.dirname(fileURLToPath(import.meta.url));
const seeds = path.join(here, '..', '..', 'tests', 'data');

const { load } = await import(pathToFileURL(modulePath).href);
// The wasm bytes are handed over: node 20's fetch would otherwise be asked for a file path.
const tarnwick = await load({ wasmBinary: fs.readFileSync(modulePath.replace(/\.mjs$/, '.wasm')) });

// A BMP of width x height: 24 bpp with pixel(x, y) = [r, g, b], or 1 / 4 bpp with index(x, y)
// into `colours`.
function bmp(bits, width, height, value, colours = []) {
  const stride = Math.ceil((width * bits) / 32) * 4;
  const table = bits === 24 ? 0 : (1 << bits) * 4;
  const offset = 54 + table;
  const file = Buffer.alloc(offset + stride * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(offset, 10); // bfOffBits
  file.writeUInt32LE(40, 14); // biSize
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26); // biPlanes
  file.writeUInt16LE(bits, 28); // biBitCount
  file.writeUInt32LE(stride * height, 34); // biSizeImage
  colours.forEach(([r, g, b], i) => file.set([b, g, r, 0], 54 + 4 * i));
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      if (bits === 24) {
        const [r, g, b] = value(x, y);
        file.set([b, g, r], row + 3 * x);
      } else if (bits === 4) {
        file[row + (x >> 1)] |= value(x, y) << (x & 1 ? 0 : 4);
      } else {
        file[row + (x >> 3)] |= value(x, y) << (7 - (x & 7));
      }
    }
  }
  return file;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// A palette PNG of 4 bits a pixel with `colours` ([r, g, b] each) and index(x, y).
function palettePng4(width, height, colours, index) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 4; // bit depth
  ihdr[9] = 3; // palette
  const stride = Math.ceil(width / 2);
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) raw[y * (stride + 1) + 1 + (x >> 1)] |= index(x, y) << (x & 1 ? 0 : 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('PLTE', Buffer.from(colours.flat())),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const seed = (folder, name) => fs.readFileSync(path.join(seeds, folder, name));
const sixteen = Array.from({ length: 16 }, (_, i) => [(i * 53) % 256, (i * 97 + 30) % 256, (i * 31 + 200) % 256]);
const waves = (x, y) => [Math.round(127.5 + 127.5 * Math.sin(x / 7)), Math.round(127.5 + 127.5 * Math.cos(y / 5)), (x + 2 * y) % 256];

const pictures = [
  ['mono_37x11.bmp', bmp(1, 37, 11, (x, y) => (x * y + x) % 3 === 0 ? 1 : 0, [[0, 0, 0], [255, 255, 255]])],
  ['inverse_13x9.bmp', bmp(1, 13, 9, (x, y) => (x + y) & 1, [[255, 255, 255], [0, 0, 0]])],
  ['four_21x7.bmp', bmp(4, 21, 7, (x, y) => (x + 3 * y) % 16, sixteen)],
  ['true_37x23.bmp', bmp(24, 37, 23, waves)],
  ['palette_45x17.png', palettePng4(45, 17, sixteen, (x, y) => (x + 3 * y) % 16)],
  ['rgba.png', seed('fuzz-seeds-png', 'rgba.png')],
  ['ycbcr_420_odd.jpg', seed('fuzz-seeds-jpeg', 'ycbcr_420_odd.jpg')],
  ['forty_colours.gif', seed('fuzz-seeds-gif', 'forty_colours.gif')],
  ['interlaced_7x13.gif', seed('fuzz-seeds-gif', 'interlaced_7x13.gif')],
];
const damaged = [
  ['truncated.png', seed('fuzz-seeds-png', 'truncated.png')],
  ['truncated.jpg', seed('fuzz-seeds-jpeg', 'truncated.jpg')],
  ['bad.bmp', Buffer.from('BM this is no picture')],
];

// The argument lists, IN standing for the picture's name.
const layouts = ['rows', 'rows-lsb', 'pages', 'rgb565', 'rgb565-swapped', 'grey4', 'grey8'];
const argumentLists = [
  ['info', 'IN'],
  ['hex', 'IN', '-o', 'out.txt'],
  ['hex', 'IN', '-o', '-'],
  ['hex', 'IN', '-o', 'out.h', '--format', 'c', '--name', 'logo', '--progmem'],
  ['hex', 'IN', '-o', 'out.h', '--format', 'c', '--split'],
  ['hex', 'IN', '--out-dir', 'out', '--format', 'c', '--palette', 'rgb565'],
  ['convert', '--mono', 'IN', '--hex', 'out.txt', '--bmp', 'out.bmp'],
  ['convert', '--mono', '--threshold', '90', '--grey', 'luma', 'IN', '--hex', 'out.txt'],
  ['convert', '--mono', '--dither', 'floyd-steinberg', 'IN', '--bmp', '-'],
  ['convert', '--mono', '--dither', 'atkinson', 'IN', '--hex', 'out.bin', '--format', 'bin', '--layout', 'pages'],
  ['convert', '--mono', '--dither', 'ordered', 'IN', '--hex', 'out.h', '--format', 'c', '--one-is', 'black', '--padding', 'white', '--layout', 'rows-lsb'],
  ['convert', '--16', 'IN', '--hex', 'out.txt', '--bmp', 'out.bmp'],
  ['convert', '--16', '--palette-method', 'median-cut', '--dither', 'floyd-steinberg', 'IN', '--hex', 'out.h', '--format', 'c'],
  ['convert', '--copy', 'IN', '--bmp', 'out.bmp'],
  ['convert', '--darken', 'IN', '--hex', 'out.txt'],
  ['convert', '--invert', 'IN', '--hex', 'out.txt', '--bmp', 'out.bmp'],
  ['convert', '--mono', 'IN', '--resize', '16x8', '--fit', 'contain', '--background', 'black', '--hex', 'out.txt'],
  ['convert', '--16', 'IN', '--resize', '9x', '--filter', 'nearest', '--rotate', '90', '--flip', 'h', '--hex', 'out.txt'],
  ['convert', '--mono', 'IN', '--crop', '5x4+1+2', '--resize', '11x7', '--fit', 'cover', '--hex', 'out.h', '--format', 'c', '--layout', 'pages'],
  ['convert', '--copy', 'IN', '--crop', '500x500+0+0', '--hex', 'out.txt'],
  ...layouts.map((layout) => ['convert', '--copy', 'IN', '--hex', 'out.bin', '--format', 'bin', '--layout', layout]),
  ...layouts.map((layout) => ['hex', 'IN', '-o', 'out.h', '--format', 'c', '--layout', layout]),
  ['convert', '--mono', 'IN', '--hex', 'out.c', '--format', 'lvgl'],
  ['convert', '--16', 'IN', '--hex', 'out.c', '--format', 'lvgl', '--lvgl', '8'],
  ['convert', '--copy', 'IN', '--hex', 'out.bin', '--format', 'lvgl-bin', '--layout', 'rgb565'],
  ['hex', 'IN', '-o', 'out.bin', '--format', 'lvgl-bin', '--layout', 'grey8'],
  ['convert', '--mono', 'IN', '--hex', 'out.txt', '--jobs', '3'],
  ['hex', 'IN', '-o', 'IN'],
  ['hex', 'IN', '-o', 'nowhere/out.txt'],
  ['hex', 'IN', '-o', 'IN/out.txt'],
  ['convert', '--mono', '--dither', 'sideways', 'IN', '--hex', 'out.txt'],
  ['hex', 'IN'],
];
// Whole-run cases: several inputs, unhex, a missing input, a folder.
const runs = [
  { inputs: pictures.slice(0, 4), args: ['convert', '--mono', ...pictures.slice(0, 4).map(([n]) => n), '--out-dir', 'all', '--jobs', '2'] },
  { inputs: pictures.slice(0, 4), args: ['hex', ...pictures.slice(0, 4).map(([n]) => n), 'missing.bmp', '--out-dir', 'all'] },
  { inputs: [], args: ['hex', 'missing.png', '-o', 'out.txt'] },
  { inputs: [['sub/a.bmp', pictures[0][1]]], args: ['hex', 'sub', '-o', 'out.txt'] },
  ...['arrow_1bpp.txt', 'black_red_4bpp.txt'].map((name) => (
    { inputs: [[name, seed('export', name)]], args: ['unhex', name, '-o', 'back.bmp'] })),
  { inputs: [['a.txt', seed('export', 'arrow_1bpp.txt')], ['b.txt', Buffer.from('not a hex data file\r\n')]],
    args: ['unhex', 'a.txt', 'b.txt', 'c.txt', '--out-dir', 'back'] },
  { inputs: [['a.txt', seed('export', 'arrow_1bpp.txt')]], args: ['unhex', 'a.txt', '-o', '-'] },
  { inputs: [['mono.bmp', seed('fuzz-seeds', '1bpp_9x3.bmp')], ['rgb.bmp', seed('fuzz-seeds', '24bpp_3x2.bmp')]],
    args: ['info', 'mono.bmp', 'rgb.bmp', 'missing.bmp'] },
  // --frames all: every frame of an animation in one C header or binary file, one BMP a frame.
  ...[['fuzz-seeds-gif', 'frames_4_disposals.gif'], ['fuzz-seeds-gif', 'animated.gif'], ['fuzz-seeds-png', 'frames_4_apng.png']]
    .flatMap(([folder, name]) => [
      ['convert', '--mono', name, '--frames', 'all', '--hex', 'out.h', '--format', 'c', '--layout', 'pages'],
      ['convert', '--16', name, '--frames', 'all', '--hex', 'out.h', '--format', 'c', '--split', '--bmp', 'frame.bmp'],
      ['hex', name, '--frames', 'all', '-o', 'out.bin', '--format', 'bin', '--layout', 'rgb565'],
      ['hex', name, '--frames', 'all', '-o', 'out.txt'],
    ].map((args) => ({ inputs: [[name, seed(folder, name)]], args }))),
  { inputs: [], args: ['--version'] },
  { inputs: [], args: ['--help'] },
  { inputs: [], args: ['convert'] },
];
for (const [name, bytes] of [...pictures, ...damaged]) {
  const lists = damaged.some(([n]) => n === name) ? argumentLists.slice(0, 8) : argumentLists;
  for (const list of lists) runs.push({ inputs: [[name, bytes]], args: list.map((a) => (a === 'IN' ? name : a)) });
}

// Every file under `dir` but the inputs, by its name relative to `dir`.
function filesUnder(dir, inputs, prefix = '') {
  const found = {};
  for (const entry of fs.readdirSync(path.join(dir, prefix), { withFileTypes: true })) {
    const name = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) Object.assign(found, filesUnder(dir, inputs, name));
    else if (!inputs.has(name)) found[name] = fs.readFileSync(path.join(dir, name));
  }
  return found;
}

function runNative(inputs, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-run-'));
  try {
    for (const [name, bytes] of inputs) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), bytes);
    }
    const run = spawnSync(cli, args, { cwd: dir });
    if (run.error) throw run.error;
    return { status: run.status, stdout: run.stdout, stderr: run.stderr, files: filesUnder(dir, new Set(inputs.map(([n]) => n))) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function runWasm(inputs, args) {
  const result = tarnwick.run(args, Object.fromEntries(inputs));
  return { status: result.status, stdout: Buffer.from(result.stdoutBytes), stderr: Buffer.from(result.stderrBytes), files: result.files };
}

let failures = 0;
let cases = 0;
let files = 0;
for (const { inputs, args } of runs) {
  ++cases;
  const native = runNative(inputs, args);
  const wasm = runWasm(inputs, args);
  const problems = [];
  if (native.status !== wasm.status) problems.push(`status ${native.status} native, ${wasm.status} wasm`);
  if (!native.stdout.equals(wasm.stdout)) problems.push(`stdout ${native.stdout.length} bytes native, ${wasm.stdout.length} wasm`);
  if (!native.stderr.equals(wasm.stderr)) problems.push(`stderr ${JSON.stringify(native.stderr.toString())} native, ${JSON.stringify(wasm.stderr.toString())} wasm`);
  const names = [...new Set([...Object.keys(native.files), ...Object.keys(wasm.files)])].sort();
  for (const name of names) {
    ++files;
    const a = native.files[name];
    const b = wasm.files[name];
    if (!a || !b) problems.push(`${name} written ${a ? 'natively only' : 'in wasm only'}`);
    else if (!a.equals(Buffer.from(b))) problems.push(`${name}: ${a.length} bytes native, ${b.length} wasm, not the same`);
  }
  if (problems.length) {
    ++failures;
    console.error(`FAIL tarnwick-cli ${args.join(' ')}\n  ${problems.join('\n  ')}`);
  }
}
console.log(`${cases - failures} of ${cases} runs identical (${files} output files compared)${failures ? `, ${failures} differ` : ''}`);
process.exit(failures ? 1 : 0);
