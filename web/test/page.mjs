// The studio page in Chromium, served by web/serve.mjs and opened from disk as the one-file page:
// it opens pictures by the file chooser and by a drop, moves the controls, and every file it
// downloads, every pixel of its preview and every error it shows must be what tarnwick-cli gives
// for the command line the page shows.
// Usage: node web/test/page.mjs TARNWICK_CLI BUILD_WEB_DIR [--update-screenshot]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  argsOfCommand, bmp24, launchChromium, loadPuppeteer, readBmp, repoDir, runCli, serve,
} from './page_helpers.mjs';

const positional = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const updateScreenshot = process.argv.includes('--update-screenshot');
if (positional.length !== 2) {
  console.error('usage: node web/test/page.mjs TARNWICK_CLI BUILD_WEB_DIR [--update-screenshot]');
  process.exit(2);
}
const cli = path.resolve(positional[0]);
const buildWeb = path.resolve(positional[1]);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-page-'));
// Gone however the run ends, also when a step throws.
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

let failures = 0;
async function check(title, body) {
  try {
    await body();
    console.log(`ok   ${title}`);
  } catch (error) {
    ++failures;
    console.log(`FAIL ${title}: ${error.message.split('\n').slice(0, 8).join('\n     ')}`);
  }
}
function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// ---- Pictures, made here and by tarnwick-cli.
// An odd width catches rows padded to whole bytes; the gradients give every threshold and
// dither something to do.
const pictures = {
  'grad.bmp': bmp24(37, 21, (x, y) => [(x * 255) / 36, (y * 255) / 20, ((x + y) * 97) & 255].map(Math.round)),
  // A recognisable logo for the screenshot: a ring and three bars of "text", light on dark as
  // an OLED shows it.
  'logo.bmp': bmp24(256, 128, (x, y) => {
    const r = Math.hypot(x - 64, y - 64);
    const ring = r > 36 && r < 52;
    const bar = x >= 132 && x < 236 && [[34, 50], [58, 74], [82, 98]].some(([a, b]) => y >= a && y < b) &&
      !(y >= 82 && x >= 200);
    return ring || bar ? [235, 240, 250] : [16, 24, 40];
  }),
};
{
  // A 4 bpp picture with its palette, as the CLI makes it: it arrives by the drop.
  const made = runCli(cli, ['convert', '--16', 'grad.bmp', '--bmp', 'grad16.bmp'], pictures, scratch);
  assert(made.status === 0, `could not make grad16.bmp: ${made.stderr}`);
  pictures['grad16.bmp'] = made.files['grad16.bmp'];
  // A header that promises more pixel data than the file holds.
  pictures['broken.bmp'] = pictures['grad.bmp'].subarray(0, 80);
}
const pictureDir = path.join(scratch, 'pictures');
fs.mkdirSync(pictureDir);
for (const [name, bytes] of Object.entries(pictures)) fs.writeFileSync(path.join(pictureDir, name), bytes);

// ---- Driving the page.
// Sets controls in order (a later one may depend on an earlier one's state) as a person would,
// with the events a person's change fires.
async function setControls(page, controls) {
  await page.evaluate((controls) => {
    for (const [id, value] of controls) {
      const control = document.getElementById(id);
      if (!control) throw new Error(`#${id} is missing`);
      if (control.type === 'checkbox') control.checked = value;
      else control.value = String(value);
      if (control.tagName === 'SELECT' && control.value !== String(value)) {
        throw new Error(`#${id} has no choice '${value}'`);
      }
      control.dispatchEvent(new Event('input', { bubbles: true }));
      control.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }, controls);
}

// Waits until the page is done: the status idle (or error), and the command, the downloads and the
// canvas unchanged for a few polls, so that a late result cannot slip in after the check.
async function settle(page, { until = () => true, timeout = 20000 } = {}) {
  const start = Date.now();
  let last = '';
  let steady = 0;
  for (;;) {
    const state = await page.evaluate(() => {
      const canvas = document.querySelector('canvas#result');
      return {
        status: document.getElementById('status')?.dataset.state,
        text: document.getElementById('status')?.textContent ?? '',
        command: document.getElementById('command')?.textContent ?? '',
        links: [...document.querySelectorAll('#downloads a[download]')].map((a) => `${a.download} ${a.href}`),
        canvas: canvas ? `${canvas.width}x${canvas.height}` : '',
      };
    });
    const key = JSON.stringify(state);
    const done = (state.status === 'idle' || state.status === 'error') && until(state);
    steady = done && key === last ? steady + 1 : 0;
    last = key;
    if (steady >= 3) return state;
    if (Date.now() - start > timeout) throw new Error(`the page did not settle: ${key}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// `--x=y` read as `--x y`, so the check does not depend on how the page writes an option.
function normalised(args) {
  return args.flatMap((a) => (/^--[a-z0-9-]+=/.test(a) ? [a.slice(0, a.indexOf('=')), a.slice(a.indexOf('=') + 1)] : [a]));
}
function hasRun(args, run) {
  return args.some((_, i) => run.every((word, k) => args[i + k] === word));
}

// Clicks every download link, waits for the files in the context's download folder and returns
// {name: Buffer}.
async function download(page, downloadDir) {
  for (const name of fs.readdirSync(downloadDir)) fs.rmSync(path.join(downloadDir, name));
  const links = await page.$$('#downloads a[download]');
  const names = [];
  for (const link of links) {
    names.push(await link.evaluate((a) => a.download));
    await link.click();
  }
  const start = Date.now();
  for (;;) {
    const present = fs.readdirSync(downloadDir);
    if (names.every((n) => present.includes(n)) && !present.some((n) => n.endsWith('.crdownload'))) break;
    if (Date.now() - start > 10000) throw new Error(`downloads missing: wanted ${names}, have ${present}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return Object.fromEntries(names.map((n) => [n, fs.readFileSync(path.join(downloadDir, n))]));
}

async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('canvas#result');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  });
}

function firstDifference(expected, actual, width) {
  for (let i = 0; i < expected.length; ++i) {
    const [a, b] = [expected[i], actual[i]];
    if (a.some((v, k) => v !== b[k])) return `pixel (${i % width}, ${Math.floor(i / width)}): expected ${a}, drawn ${b}`;
  }
  return null;
}

// ---- The cases: controls set in order, the words the command must then hold, and how the
// result is drawn on the displays that suit it.
const cases = [
  {
    title: 'mono, threshold 100, atkinson, 32x16 contain, C header in pages, one is white, name logo',
    picture: 'grad.bmp',
    controls: [
      ['opt-conversion', 'mono'], ['opt-threshold-default', false], ['opt-threshold', 100],
      ['opt-dither', 'atkinson'], ['opt-resize', '32x16'], ['opt-fit', 'contain'], ['opt-format', 'c'],
      ['opt-layout', 'pages'], ['opt-one-is', 'white'], ['opt-name', 'logo'],
    ],
    command: [['convert'], ['--mono'], ['--threshold', '100'], ['--dither', 'atkinson'], ['--resize', '32x16'],
      ['--format', 'c'], ['--layout', 'pages'], ['--one-is', 'white'], ['--name', 'logo'], ['grad.bmp'],
      ['--out-dir', 'out']],
    displays: ['oled', 'epaper'],
  },
  {
    title: '16 colours median-cut, bin in rgb565',
    picture: 'grad.bmp',
    controls: [
      ['opt-conversion', '16'], ['opt-threshold-default', true], ['opt-dither', 'none'],
      ['opt-palette-method', 'median-cut'], ['opt-format', 'bin'], ['opt-layout', 'rgb565'], ['opt-one-is', ''],
      ['opt-name', ''],
    ],
    command: [['convert'], ['--16'], ['--palette-method', 'median-cut'], ['--resize', '32x16'], ['--format', 'bin'],
      ['--layout', 'rgb565'], ['grad.bmp'], ['--out-dir', 'out']],
    displays: ['tft'],
  },
  {
    title: 'the dropped 4 bpp picture to mono, hex data file',
    picture: 'grad16.bmp',
    drop: true,
    controls: [
      ['opt-conversion', 'mono'], ['opt-palette-method', 'frequent'], ['opt-resize', ''], ['opt-format', 'hex'],
      ['opt-layout', 'rows'],
    ],
    command: [['convert'], ['--mono'], ['grad16.bmp'], ['--out-dir', 'out']],
    displays: ['oled'],
  },
];

// The colour a display shows for pixel i of the result (the CLI's BMP) under the case's options.
function displayColour(mode, result, i, oneIs) {
  const [r, g, b] = result.rgb.subarray(3 * i, 3 * i + 3);
  if (mode === 'tft') {
    const [r5, g6, b5] = [r >> 3, g >> 2, b >> 3];
    return [(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)];
  }
  // The bit as written: the stored index, or with --one-is whether the pixel is the lighter entry.
  const lighter = (c) => c[0] + c[1] + c[2];
  let bit = result.index[i];
  if (oneIs) {
    const white = lighter(result.table[1]) > lighter(result.table[0]) ? 1 : 0;
    bit = (result.index[i] === white) === (oneIs === 'white') ? 1 : 0;
  }
  if (mode === 'epaper') return bit ? [255, 255, 255] : [0, 0, 0];
  return bit ? 'lit' : [0, 0, 0];
}

async function runTarget(browser, target) {
  const downloadDir = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const context = await browser.createBrowserContext({
    downloadBehavior: { policy: 'allow', downloadPath: downloadDir },
  });
  const consoleErrors = [];
  const foreign = [];
  const allowed = (url) =>
    url.startsWith('blob:') || url.startsWith('data:') ||
    (target.origin ? new URL(url).origin === target.origin : url.startsWith('file:'));
  // A page of the context at 1280 x 800 whose console errors and outside requests are recorded.
  const newPage = async () => {
    const opened = await context.newPage();
    await opened.setViewport({ width: 1280, height: 800 });
    opened.on('console', (message) => message.type() === 'error' &&
      consoleErrors.push(`${message.text()} (${message.location()?.url ?? ''})`));
    opened.on('pageerror', (error) => consoleErrors.push(String(error)));
    opened.on('request', (request) => allowed(request.url()) || foreign.push(request.url()));
    return opened;
  };
  // Loaded, and ready or failed to start: either way no need to wait longer.
  const load = async (opened) => {
    await opened.goto(target.url, { waitUntil: 'load' });
    await opened.waitForFunction(() => {
      const state = document.getElementById('status')?.dataset.state;
      return state === 'error' || (typeof window.tarnwick?.run === 'function' && state && state !== 'loading');
    }, { timeout: 20000 });
    const status = await opened.$eval('#status', (e) => [e.dataset.state, e.textContent.trim()]);
    assert(status[0] !== 'error', `status error: ${status[1]}; console: ${consoleErrors.join(' | ')}`);
  };
  const page = await newPage();
  const t = (title) => `${target.name}: ${title}`;

  let ready = false;
  await check(t('loads with window.tarnwick.run and its limit stated, no console error, no cookie'), async () => {
    await load(page);
    const limit = await page.$eval('#limit', (e) => e.textContent.trim());
    assert(limit.includes('256 MiB'), `#limit says ${JSON.stringify(limit)}`);
    assert(consoleErrors.length === 0, `console: ${consoleErrors.join(' | ')}`);
    const cookies = await page.cookies();
    assert(cookies.length === 0 && (await page.evaluate(() => document.cookie)) === '', `cookies: ${JSON.stringify(cookies)}`);
    ready = true;
  });
  if (!ready) return context.close();

  await check(t('a picture opened through #file-input is listed and chosen'), async () => {
    const input = await page.$('#file-input');
    await input.uploadFile(path.join(pictureDir, 'grad.bmp'));
    await page.waitForSelector('#pictures [data-name="grad.bmp"][aria-selected="true"]', { timeout: 10000 });
  });

  for (const c of cases) {
    let state;
    await check(t(`${c.title}: the command`), async () => {
      if (c.drop) {
        // A drop as the browser delivers it: a DataTransfer holding a File of the picture's bytes.
        await page.evaluate((name, bytes) => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(bytes)], name, { type: 'image/bmp' }));
          const zone = document.getElementById('drop-zone');
          for (const type of ['dragenter', 'dragover', 'drop']) {
            zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
          }
        }, c.picture, [...pictures[c.picture]]);
        await page.waitForSelector(`#pictures [data-name="${c.picture}"][aria-selected="true"]`, { timeout: 10000 });
      }
      await setControls(page, c.controls);
      state = await settle(page, {
        until: (s) => c.command.every((run) => hasRun(normalised(argsOfCommand(s.command)), run)),
      }).catch((error) => {
        throw new Error(`${error.message}\nwanted the command to hold ${JSON.stringify(c.command)}`);
      });
      assert(state.status === 'idle', `status ${state.status}: ${state.text}`);
    });
    if (!state) continue;

    const args = normalised(argsOfCommand(state.command));
    const native = runCli(cli, args, pictures, scratch);
    let result;
    await check(t(`${c.title}: every download is tarnwick-cli's file`), async () => {
      assert(native.status === 0, `tarnwick-cli ${args.join(' ')} failed: ${native.stderr}`);
      const files = await download(page, downloadDir);
      // The command may hold every listed picture; the downloads are the chosen one's.
      const stem = c.picture.replace(/\.[^.]*$/, '');
      const wanted = Object.keys(native.files)
        .filter((f) => path.basename(f).replace(/\.[^.]*$/, '') === stem)
        .map((f) => path.basename(f)).sort();
      assert(JSON.stringify(Object.keys(files).sort()) === JSON.stringify(wanted),
        `downloads ${Object.keys(files)}; tarnwick-cli wrote ${Object.keys(native.files)}`);
      for (const [name, bytes] of Object.entries(files)) {
        const theirs = native.files[path.join('out', name)];
        assert(theirs && Buffer.compare(theirs, bytes) === 0, `${name}: ${bytes.length} bytes differ from tarnwick-cli's ${theirs?.length}`);
      }
      result = readBmp(native.files[path.join('out', `${stem}.bmp`)]);
    });
    if (!result) continue;

    await check(t(`${c.title}: the canvas at zoom 1 is the result's pixels`), async () => {
      await setControls(page, [['zoom', 1], ['grid', false], ['display', 'picture']]);
      await settle(page);
      const drawn = await canvasPixels(page);
      assert(drawn.width === result.width && drawn.height === result.height,
        `canvas ${drawn.width}x${drawn.height}, result ${result.width}x${result.height}`);
      const count = result.width * result.height;
      const expected = Array.from({ length: count }, (_, i) => [...result.rgb.subarray(3 * i, 3 * i + 3), 255]);
      const actual = Array.from({ length: count }, (_, i) => drawn.rgba.slice(4 * i, 4 * i + 4));
      const difference = firstDifference(expected, actual, result.width);
      assert(!difference, difference);
    });

    for (const mode of c.displays) {
      await check(t(`${c.title}: drawn as ${mode}`), async () => {
        await setControls(page, [['display', mode], ['zoom', 2]]);
        await settle(page, { until: (s) => s.canvas === `${result.width * 2}x${result.height * 2}` });
        const drawn = await canvasPixels(page);
        const oneIs = c.controls.find(([id]) => id === 'opt-one-is')?.[1] ?? '';
        const lit = new Set();
        for (let i = 0; i < result.width * result.height; ++i) {
          // The centre of the pixel's 2 x 2 block.
          const [x, y] = [i % result.width, Math.floor(i / result.width)];
          const at = 4 * ((2 * y + 1) * drawn.width + 2 * x + 1);
          const colour = drawn.rgba.slice(at, at + 3);
          const want = displayColour(mode, result, i, oneIs);
          if (want === 'lit') {
            lit.add(colour.join());
            assert(colour[0] + colour[1] + colour[2] > 3 * 128, `pixel (${x}, ${y}) is lit as ${colour}, too dark`);
          } else {
            assert(want.every((v, k) => v === colour[k]), `pixel (${x}, ${y}): expected ${want}, drawn ${colour}`);
          }
        }
        assert(lit.size <= 1, `lit pixels in several colours: ${[...lit].join(' ')}`);
        await setControls(page, [['display', 'picture'], ['zoom', 1]]);
      });
    }
  }

  await check(t('a picture pasted anywhere on the page is listed and chosen'), async () => {
    const before = await page.$$eval('#pictures [data-name]', (items) => items.length);
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'pasted.bmp', { type: 'image/bmp' }));
      document.body.dispatchEvent(new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data }));
    }, [...pictures['grad16.bmp']]);
    await page.waitForFunction((before) => document.querySelectorAll('#pictures [data-name]').length === before + 1 &&
      document.querySelector('#pictures [data-name]:last-child')?.getAttribute('aria-selected') === 'true', { timeout: 10000 }, before);
    await settle(page);
  });

  // The workers' ends, counted through their terminate(), for the two checks below.
  await page.evaluate(() => {
    window.workersEnded = 0;
    const terminate = Worker.prototype.terminate;
    Worker.prototype.terminate = function () {
      window.workersEnded += 1;
      return terminate.call(this);
    };
  });

  // Cancel ends the converter's worker at once, whatever it is doing, and the next change gets a
  // new one. The click comes in the task after the one that sends the preview's call, before any
  // answer can come back: the call is always still out when Cancel is clicked.
  await check(t('Cancel stops a preview under way, and the next change previews again'), async () => {
    const [busy, ended] = await page.evaluate(async () => {
      const before = window.workersEnded;
      const threshold = document.getElementById('opt-threshold-default');
      threshold.checked = !threshold.checked;
      threshold.dispatchEvent(new Event('change', { bubbles: true }));
      await new Promise((resolve) => setTimeout(resolve, 0));
      const state = document.getElementById('status').dataset.state;
      document.getElementById('cancel').click();
      return [state, window.workersEnded - before];
    });
    assert(busy === 'busy', `the status was ${busy} while the preview ran`);
    assert(ended === 1, `Cancel ended ${ended} workers`);
    const cancelled = await settle(page);
    assert(/cancel/i.test(cancelled.text), `after Cancel the status says ${JSON.stringify(cancelled.text)}`);
    await setControls(page, [['opt-conversion', 'mono'], ['zoom', 1]]);
    const again = await settle(page, { until: (s) => s.status === 'idle' && /ready/i.test(s.text) });
    assert(again.canvas !== '0x0', 'no preview after Cancel');
  });

  // An exception out of the core itself (here a call it does not know; in life a wasm trap or
  // exhausted memory) leaves its state in doubt: the worker is replaced, and previews go on.
  await check(t('a core that failed gets a new worker, and the next change previews again'), async () => {
    const [message, ended] = await page.evaluate(async () => {
      const before = window.workersEnded;
      const message = await window.studio.worker.send('unknown', []).then(() => 'answered', (error) => error.message);
      return [message, window.workersEnded - before];
    });
    assert(/unknown/.test(message) && ended === 1, `the failed call said ${JSON.stringify(message)}, ${ended} workers ended`);
    await setControls(page, [['opt-conversion', 'invert']]);
    const again = await settle(page, { until: (s) => s.status === 'idle' && /ready/i.test(s.text) && s.command.includes('--invert') });
    assert(again.canvas !== '0x0', 'no preview after the new worker');
  });

  await check(t('a broken picture shows tarnwick-cli\'s message'), async () => {
    const input = await page.$('#file-input');
    await input.uploadFile(path.join(pictureDir, 'broken.bmp'));
    await page.waitForSelector('#pictures [data-name="broken.bmp"][aria-selected="true"]', { timeout: 10000 });
    const state = await settle(page, { until: (s) => s.status === 'error' && s.command.includes('broken.bmp') });
    const native = runCli(cli, normalised(argsOfCommand(state.command)), pictures, scratch);
    assert(native.status !== 0 && native.stderr, `tarnwick-cli did not fail: ${native.status}`);
    // The page may leave out the program's name before each line; the rest is the CLI's text.
    const shown = state.text.trim();
    const said = native.stderr.trim();
    assert(shown === said || shown === said.replace(/^tarnwick-cli: /gm, ''),
      `shown ${JSON.stringify(shown)}, tarnwick-cli said ${JSON.stringify(said)}`);
  });

  for (const [width, height] of [[1280, 800], [390, 844]]) {
    await check(t(`${width}x${height}: no sideways scroll, every control labelled`), async () => {
      await page.setViewport({ width, height });
      const found = await page.evaluate(() => ({
        scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth,
        unlabelled: [...document.querySelectorAll('input, select, button, textarea')]
          .filter((e) => e.type !== 'hidden')
          .filter((e) => !(e.getAttribute('aria-label')?.trim() || e.getAttribute('aria-labelledby') ||
            (e.id && document.querySelector(`label[for="${CSS.escape(e.id)}"]`)) || e.closest('label') ||
            (e.tagName === 'BUTTON' && e.textContent.trim())))
          .map((e) => e.outerHTML.slice(0, 80)),
      }));
      assert(found.scrollWidth <= found.innerWidth, `scrollWidth ${found.scrollWidth} > innerWidth ${found.innerWidth}`);
      assert(found.unlabelled.length === 0, `unlabelled: ${found.unlabelled.join(' ')}`);
    });
  }
  await page.setViewport({ width: 1280, height: 800 });

  if (target.screenshot) {
    await check(t('screenshot of a logo at 128x64 on an OLED'), async () => {
      // A page of its own, so that the picture list holds the logo alone.
      const shown = await newPage();
      await load(shown);
      await (await shown.$('#file-input')).uploadFile(path.join(pictureDir, 'logo.bmp'));
      await shown.waitForSelector('#pictures [data-name="logo.bmp"][aria-selected="true"]', { timeout: 10000 });
      await setControls(shown, [
        ['opt-conversion', 'mono'], ['opt-resize', '128x64'], ['opt-format', 'c'], ['opt-layout', 'pages'],
        ['opt-one-is', 'white'], ['opt-name', 'logo'], ['display', 'oled'], ['zoom', 3], ['grid', false],
      ]);
      await settle(shown, { until: (s) => s.status === 'idle' && s.canvas === '384x192' });
      await shown.evaluate(() => window.scrollTo(0, 0));
      const artifacts = path.join(buildWeb, 'artifacts');
      fs.mkdirSync(artifacts, { recursive: true });
      const shot = path.join(artifacts, 'studio.png');
      await shown.screenshot({ path: shot });
      if (updateScreenshot) fs.copyFileSync(shot, path.join(repoDir, 'docs', 'studio.png'));
      await shown.close();
    });
  }

  await check(t('no console error, no request outside the page, no cookie'), async () => {
    // The page's and its workers' fetches as they record them themselves.
    const resources = () => performance.getEntriesByType('resource').map((e) => e.name);
    const entries = await page.evaluate(resources);
    for (const worker of page.workers()) entries.push(...(await worker.evaluate(resources)));
    const outside = [...foreign, ...entries.filter((u) => !allowed(u))];
    assert(outside.length === 0, `requests: ${outside.join(' ')}`);
    assert(consoleErrors.length === 0, `console: ${consoleErrors.join(' | ')}`);
    assert((await page.cookies()).length === 0, 'a cookie was set');
  });
  await context.close();
}

const puppeteer = await loadPuppeteer();
const server = await serve(path.join(buildWeb, 'site'));
const browser = await launchChromium(puppeteer);
try {
  await runTarget(browser, { name: 'served', url: server.url, origin: new URL(server.url).origin, screenshot: true });
  const single = path.join(buildWeb, 'tarnwick-studio.html');
  await runTarget(browser, { name: 'file', url: pathToFileURL(single).href, origin: null });
} finally {
  await browser.close();
  server.stop();
}
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
