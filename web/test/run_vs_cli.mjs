// run() of the wasm core against the native tarnwick-cli: a table of pictures (BMP of 1, 4 and 24
// bpp, palette and RGBA PNGs, JPEGs, GIFs; odd widths) times argument lists (conversions, dithers,
// fitting, every layout and format, --split, --padding, standard output, errors). Each case runs
// natively in a folder of its own and through run() with the same input by name; the exit status,
// standard output, standard error and every file written must be the same bytes.
// Usage: node run_vs_cli.mjs TARNWICK_CLI TARNWICK_MJS
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { runNative } from './native.mjs';
import { damaged, pictures, seed } from './pictures.mjs';

const [cliGiven, moduleGiven] = process.argv.slice(2);
if (!cliGiven || !moduleGiven) {
  console.error('usage: node run_vs_cli.mjs TARNWICK_CLI TARNWICK_MJS');
  process.exit(2);
}
const cli = path.resolve(cliGiven);
const modulePath = path.resolve(moduleGiven);

const { load } = await import(pathToFileURL(modulePath).href);
// The wasm bytes are handed over: node 20's fetch would otherwise be asked for a file path.
const tarnwick = await load({ wasmBinary: fs.readFileSync(modulePath.replace(/\.mjs$/, '.wasm')) });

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

function runWasm(inputs, args) {
  const result = tarnwick.run(args, Object.fromEntries(inputs));
  return { status: result.status, stdout: Buffer.from(result.stdoutBytes), stderr: Buffer.from(result.stderrBytes), files: result.files };
}

let failures = 0;
let cases = 0;
let files = 0;
for (const { inputs, args } of runs) {
  ++cases;
  const native = runNative(cli, inputs, args);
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
