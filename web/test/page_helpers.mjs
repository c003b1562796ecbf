// What the page's Chromium test and its benchmark share: puppeteer-core from web/node_modules,
// the page served by web/serve.mjs, pictures made in code, a BMP reader for the CLI's results, and
// tarnwick-cli run on the command line the page shows.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = path.resolve(webDir, '..');

// Resolved from web/ so that the lockfile's puppeteer-core is used whatever NODE_PATH says
// (emcc's NODE_PATH points at Debian's node modules).
export async function loadPuppeteer() {
  let entry;
  try {
    entry = createRequire(path.join(webDir, 'package.json')).resolve('puppeteer-core');
  } catch {
    throw new Error(`puppeteer-core is missing: run 'npm ci' in ${webDir}`);
  }
  const module = await import(pathToFileURL(entry).href);
  return module.default ?? module;
}

export async function launchChromium(puppeteer) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // CI may run as root, where Chromium's sandbox refuses to start.
    args: ['--no-sandbox'],
  });
}

// web/serve.mjs (PORT FOLDER) on a free port; resolves to {url, stop} once it prints its address.
export function serve(siteDir) {
  const child = spawn(process.execPath, [path.join(webDir, 'serve.mjs'), '0', siteDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`serve.mjs printed no address: ${JSON.stringify(seen)}`));
    }, 10000);
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`serve.mjs ended with ${code}: ${seen}`)));
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(seen);
      if (found) {
        clearTimeout(timer);
        resolve({ url: found[0], stop: () => child.kill() });
      }
    });
  });
}

// A 24 bpp BMP of width x height whose pixel(x, y) is [r, g, b].
export { bmp24 } from '../smoke/smoke.mjs';

// The pixels of a BMP of 1, 4, 8, 24 or 32 bpp (uncompressed, as tarnwick-cli writes them) as
// {width, height, rgb (3 bytes a pixel, top row first), index (per pixel, or null without a table)}.
export function readBmp(file) {
  if (file.toString('latin1', 0, 2) !== 'BM') throw new Error('not a BMP');
  const offset = file.readUInt32LE(10);
  const headerSize = file.readUInt32LE(14);
  const width = file.readInt32LE(18);
  const signedHeight = file.readInt32LE(22);
  const height = Math.abs(signedHeight);
  const bits = file.readUInt16LE(28);
  const used = file.readUInt32LE(46);
  const tableStart = 14 + headerSize;
  const entries = bits <= 8 ? used || 1 << bits : 0;
  const table = Array.from({ length: entries }, (_, i) => {
    const at = tableStart + 4 * i;
    return [file[at + 2], file[at + 1], file[at]];
  });
  const stride = Math.ceil((width * bits) / 32) * 4;
  const rgb = Buffer.alloc(width * height * 3);
  const index = bits <= 8 ? new Uint8Array(width * height) : null;
  for (let y = 0; y < height; ++y) {
    const row = offset + (signedHeight > 0 ? height - 1 - y : y) * stride;
    for (let x = 0; x < width; ++x) {
      let colour;
      if (bits <= 8) {
        const perByte = 8 / bits;
        const byte = file[row + Math.floor(x / perByte)];
        const shift = 8 - bits * ((x % perByte) + 1);
        const i = (byte >> shift) & ((1 << bits) - 1);
        index[y * width + x] = i;
        colour = table[i];
      } else {
        const at = row + (x * bits) / 8;
        colour = [file[at + 2], file[at + 1], file[at]];
      }
      rgb.set(colour, (y * width + x) * 3);
    }
  }
  return { width, height, bits, rgb, index, table };
}

// The words of a shell command line as a POSIX shell splits them (quotes, backslashes; a
// backslash-newline joins lines).
export function shellWords(text) {
  const words = [];
  let word = null;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) throw new Error(`unclosed quote in ${text}`);
      word = (word ?? '') + text.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      word ??= '';
      for (++i; i < text.length && text[i] !== '"'; ++i) {
        if (text[i] === '\\' && '"\\$`\n'.includes(text[i + 1])) ++i;
        word += text[i];
      }
    } else if (c === '\\') {
      if (text[i + 1] !== '\n') word = (word ?? '') + text[i + 1];
      ++i;
    } else if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? '') + c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

// tarnwick-cli's arguments from the page's command line (its first word is the program).
export function argsOfCommand(text) {
  const words = shellWords(text.trim());
  if (words[0] !== 'tarnwick-cli') throw new Error(`not a tarnwick-cli command: ${text}`);
  return words.slice(1);
}

// Runs tarnwick-cli in a fresh folder holding `inputs` ({name: bytes}); returns its status, texts
// and every file it wrote ({relative path: Buffer}).
export function runCli(cli, args, inputs, scratch) {
  const dir = fs.mkdtempSync(path.join(scratch, 'cli-'));
  for (const [name, bytes] of Object.entries(inputs)) fs.writeFileSync(path.join(dir, name), bytes);
  const result = spawnSync(cli, args, { cwd: dir });
  if (result.error) throw new Error(`${cli}: ${result.error.message}`);
  const files = {};
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (!(path.relative(dir, full) in inputs)) files[path.relative(dir, full)] = fs.readFileSync(full);
    }
  };
  walk(dir);
  return { status: result.status, stdout: result.stdout.toString(), stderr: result.stderr.toString(), files, dir };
}
