// How quick the studio is, printed as a table (never a pass or fail on a time): in headless
// Chromium, from choosing a 12 MP JPEG to its first 128 x 64 preview and from a threshold change
// to the new preview; in node, the wasm core against the native tarnwick-cli on that photo (their
// outputs must be the same bytes); and the sizes of what the page downloads, raw and gzipped.
// Usage: node web/bench/page_bench.mjs TARNWICK_CLI BUILD_WEB_DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';
import { launchChromium, loadPuppeteer, serve } from '../test/page_helpers.mjs';

const [cliGiven, buildGiven] = process.argv.slice(2);
if (!cliGiven || !buildGiven) {
  console.error('usage: node web/bench/page_bench.mjs TARNWICK_CLI BUILD_WEB_DIR');
  process.exit(2);
}
const cli = path.resolve(cliGiven);
const buildWeb = path.resolve(buildGiven);
const site = path.join(buildWeb, 'site');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-bench-'));
// Gone however the run ends, also when a step throws.
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const rows = [];
const row = (what, value) => rows.push([what, value]);
const ms = (t) => `${t.toFixed(0)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
let mismatch = false;
let failed = false;

// ---- In the page.
const puppeteer = await loadPuppeteer();
const server = await serve(site);
const browser = await launchChromium(puppeteer);
let photo;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => typeof window.tarnwick?.run === 'function' &&
    document.getElementById('status')?.dataset.state !== 'loading', { timeout: 30000 });

  // A photo-like 4000 x 3000 JPEG: smooth gradients under noise, so that it neither compresses to
  // nothing nor is all noise. Chromium encodes it; node keeps a copy for the core's timings.
  const base64 = await page.evaluate(async () => {
    const [width, height] = [4000, 3000];
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    const sky = context.createLinearGradient(0, 0, width, height);
    sky.addColorStop(0, '#1d4e89');
    sky.addColorStop(0.5, '#f4d35e');
    sky.addColorStop(1, '#2a7f3f');
    context.fillStyle = sky;
    context.fillRect(0, 0, width, height);
    for (let i = 0; i < 60; ++i) {
      context.fillStyle = `hsla(${(i * 47) % 360}, 60%, ${30 + (i % 5) * 10}%, 0.5)`;
      context.beginPath();
      context.arc((i * 977) % width, (i * 571) % height, 80 + (i % 7) * 60, 0, 2 * Math.PI);
      context.fill();
    }
    const image = context.getImageData(0, 0, width, height);
    let seed = 1;
    for (let i = 0; i < image.data.length; i += 4) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const n = (seed >>> 24) % 25 - 12;
      image.data[i] += n;
      image.data[i + 1] += n;
      image.data[i + 2] += n;
    }
    context.putImageData(image, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    window.benchPhoto = new File([blob], 'photo.jpg', { type: 'image/jpeg' });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  photo = Buffer.from(base64, 'base64');
  row('photo.jpg (4000 x 3000)', `${(photo.length / 1e6).toFixed(1)} MB`);

  // The options first, so that the photo's first preview is the 128 x 64 one.
  await page.evaluate(() => {
    for (const [id, value] of [['opt-conversion', 'mono'], ['opt-resize', '128x64'], ['zoom', 1], ['display', 'picture']]) {
      const control = document.getElementById(id);
      control.value = value;
      control.dispatchEvent(new Event('input', { bubbles: true }));
      control.dispatchEvent(new Event('change', { bubbles: true }));
    }
  });
  await page.waitForFunction(() => document.getElementById('status').dataset.state !== 'busy');

  // The time from handing the file over to the first DOM change after which the status is idle
  // and the canvas holds the photo's 128 x 64 preview.
  const firstPreview = await page.evaluate(async () => {
    const input = document.getElementById('file-input');
    const data = new DataTransfer();
    data.items.add(window.benchPhoto);
    const start = performance.now();
    input.files = data.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no preview within 120 s')), 120000);
      const observer = new MutationObserver(() => {
        const canvas = document.querySelector('canvas#result');
        const status = document.getElementById('status').dataset.state;
        if (status === 'error') reject(new Error(document.getElementById('status').textContent));
        if (status === 'idle' && canvas?.width === 128 && canvas.height === 64 &&
            document.getElementById('command').textContent.includes('photo.jpg')) {
          observer.disconnect();
          clearTimeout(timer);
          resolve(performance.now() - start);
        }
      });
      observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
    });
  });
  row('choose the photo -> first 128 x 64 mono preview', ms(firstPreview));

  const changes = [];
  await page.evaluate(() => {
    const box = document.getElementById('opt-threshold-default');
    box.checked = false;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.dispatchEvent(new Event('change', { bubbles: true }));
  });
  // Its own preview first, so that the first timed change does not wait for it.
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'idle' &&
    document.getElementById('command').textContent.includes('--threshold'));
  for (const threshold of [90, 100, 110, 120, 130, 140, 150, 160, 170, 180]) {
    changes.push(await page.evaluate(async (threshold) => {
      const canvas = document.querySelector('canvas#result');
      const slider = document.getElementById('opt-threshold');
      let drawn = false;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no preview for threshold ${threshold}`)), 20000);
        const observer = new MutationObserver((records) => {
          // Setting the canvas's size, as every draw does, is the sign of a new preview.
          if (records.some((r) => r.target === canvas)) drawn = true;
          const status = document.getElementById('status').dataset.state;
          if (drawn && status === 'idle' &&
              document.getElementById('command').textContent.includes(`--threshold ${threshold}`)) {
            observer.disconnect();
            clearTimeout(timer);
            resolve(performance.now() - start);
          }
        });
        observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
        const start = performance.now();
        slider.value = String(threshold);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
        slider.dispatchEvent(new Event('change', { bubbles: true }));
      });
    }, threshold));
  }
  row('threshold change -> new preview (median of 10)', `${ms(median(changes))} (${ms(Math.min(...changes))} to ${ms(Math.max(...changes))})`);
} catch (error) {
  // The rest is still measured: the core's timings need only the photo.
  failed = true;
  row('in the page', `failed: ${error.message.split('\n')[0]}`);
} finally {
  await browser.close();
  server.stop();
}

// ---- The wasm core in node against the native CLI, on the same photo.
if (!photo) {
  console.error('no photo from the page: the core is not timed');
  process.exit(1);
}
const { load } = await import(pathToFileURL(path.join(site, 'tarnwick.mjs')).href);
const core = await load({ wasmBinary: fs.readFileSync(path.join(site, 'tarnwick.wasm')) });
for (const args of [['convert', '--16', 'photo.jpg', '--hex', 'out.txt'], ['hex', 'photo.jpg', '-o', 'out.txt']]) {
  let wasmBest = Infinity;
  let nativeBest = Infinity;
  let wasmOut;
  let nativeOut;
  for (let i = 0; i < 3; ++i) {
    let start = performance.now();
    const result = core.run(args, { 'photo.jpg': photo });
    wasmBest = Math.min(wasmBest, performance.now() - start);
    if (result.status !== 0) throw new Error(`wasm: ${result.stderr}`);
    wasmOut = result.files['out.txt'];

    const dir = fs.mkdtempSync(path.join(scratch, 'cli-'));
    fs.writeFileSync(path.join(dir, 'photo.jpg'), photo);
    start = performance.now();
    const native = spawnSync(cli, args, { cwd: dir });
    nativeBest = Math.min(nativeBest, performance.now() - start);
    if (native.status !== 0) throw new Error(`tarnwick-cli: ${native.stderr}`);
    nativeOut = fs.readFileSync(path.join(dir, 'out.txt'));
  }
  const same = Buffer.compare(Buffer.from(wasmOut), nativeOut) === 0;
  mismatch ||= !same;
  row(`${args.join(' ')}: wasm / native (best of 3)`,
    `${ms(wasmBest)} / ${ms(nativeBest)} = ${(wasmBest / nativeBest).toFixed(1)}x, outputs ${same ? 'identical' : 'DIFFER'}`);
}

// ---- Sizes: what a browser fetches, raw and as a server would gzip it.
const gz = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
const sizeOf = (files) => {
  if (!files.every((f) => fs.existsSync(f))) return 'missing';
  const contents = files.map((f) => fs.readFileSync(f));
  return `${kib(contents.reduce((s, c) => s + c.length, 0))} raw, ${kib(contents.reduce((s, c) => s + gz(c), 0))} gzip -9`;
};
const walk = (folder) => fs.readdirSync(folder, { withFileTypes: true })
  .flatMap((e) => (e.isDirectory() ? walk(path.join(folder, e.name)) : [path.join(folder, e.name)]));
row('tarnwick.wasm', sizeOf([path.join(site, 'tarnwick.wasm')]));
row('tarnwick.mjs', sizeOf([path.join(site, 'tarnwick.mjs')]));
row('site folder (each file)', sizeOf(walk(site)));
row('tarnwick-studio.html', sizeOf([path.join(buildWeb, 'tarnwick-studio.html')]));
const width = Math.max(...rows.map(([what]) => what.length));
for (const [what, value] of rows) console.log(`${what.padEnd(width)}  ${value}`);
// Not a timed test: only a difference in bytes or a step that did not run is a failure.
process.exit(mismatch || failed ? 1 : 0);
