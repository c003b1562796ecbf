// Serves the studio's folder (build-web/site) on 127.0.0.1 only: files as they are, by a few known
// types, nothing outside the folder and no folder listings. For trying the page and its tests.
// Usage: node web/serve.mjs [PORT [FOLDER]]   (PORT 0 = any free one; default 8080, build-web/site)
// Imported: `const server = await serve({folder, port})`; server.url is the page's address.
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.md': 'text/markdown; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

function refuse(response, status, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  response.end(text);
}

// The file a request names, or null: the path is decoded once, and the file must be a regular
// file whose real path (links followed) lies in the folder.
async function fileFor(folder, requestUrl) {
  let name;
  try {
    name = decodeURIComponent(new URL(requestUrl, 'http://127.0.0.1').pathname);
  } catch {
    return null;
  }
  if (name.includes('\0')) return null;
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(folder, path.normalize(name));
  try {
    const real = await realpath(file);
    const relative = path.relative(folder, real);
    if (relative === '' || relative.startsWith('..') || path.isAbsolute(relative)) return null;
    const info = await stat(real);
    return info.isFile() ? { file: real, size: info.size } : null;
  } catch {
    return null;
  }
}

export async function serve({ folder = path.join(root, 'build-web', 'site'), port = 8080 } = {}) {
  const base = await realpath(folder);
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.setHeader('Allow', 'GET, HEAD');
      return refuse(response, 405, 'Method not allowed\n');
    }
    const found = await fileFor(base, request.url);
    if (!found) return refuse(response, 404, 'Not found\n');
    response.writeHead(200, {
      'Content-Type': types[path.extname(found.file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': found.size,
      // The page is rebuilt in place while one tries it: always the current files.
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(found.file).on('error', () => response.destroy()).pipe(response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  server.url = `http://127.0.0.1:${server.address().port}/`;
  return server;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const port = Number(process.argv[2] ?? 8080);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve.mjs: not a port: ${process.argv[2]}`);
    process.exit(2);
  }
  try {
    const server = await serve({ port, folder: process.argv[3] ? path.resolve(process.argv[3]) : undefined });
    console.log(`Tarnwick Studio: ${server.url}`);
  } catch (error) {
    console.error(`serve.mjs: ${error.code === 'EADDRINUSE' ? `port ${port} is in use` : error.message}`);
    process.exit(1);
  }
}
