// In node, emscripten's loader asks for require and __dirname, which an ES module does not have:
// they are made here from the module's own address. Nothing of this runs in a browser.
const require = typeof process === 'object' && process.versions && process.versions.node
  ? (await import('node:module')).createRequire(import.meta.url) : undefined;
const __dirname = require ? require('node:path').dirname(require('node:url').fileURLToPath(import.meta.url)) : '';
