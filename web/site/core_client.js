// The page's side of a core in a Web Worker (worker.js): calls by promise, one at a time, and a
// cancel that ends the worker at once (a call in wasm cannot be interrupted) and starts another.
//
// The served page loads worker.js beside this file and fetches tarnwick.wasm; the self-contained
// page carries both inside it (elements #tarnwick-worker, the worker's script as one classic
// script, and #tarnwick-wasm, the wasm in base64), so that it also works opened from disk.

// The wasm's bytes, fetched or read from the page once.
export async function wasmBytes() {
  const inline = document.getElementById('tarnwick-wasm');
  if (inline) {
    const text = atob(inline.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  const response = await fetch(new URL('tarnwick.wasm', import.meta.url));
  if (!response.ok) throw new Error(`tarnwick.wasm: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

function newWorker() {
  const inline = document.getElementById('tarnwick-worker');
  if (inline) {
    // A classic worker: a page opened from disk may not start a module worker, not even from a Blob.
    const url = URL.createObjectURL(new Blob([inline.textContent], { type: 'text/javascript' }));
    return new Worker(url, { name: 'tarnwick' });
  }
  return new Worker(new URL('worker.js', import.meta.url), { type: 'module', name: 'tarnwick' });
}

export class Cancelled extends Error {
  constructor() {
    super('Cancelled');
    this.cancelled = true;
  }
}

export class CoreWorker {
  // `wasm`: the bytes of tarnwick.wasm (each worker gets a copy).
  constructor(wasm) {
    this.wasm = wasm;
    this.nextId = 1;
    this.pending = new Map();
    this.start();
  }

  start() {
    this.worker = newWorker();
    this.worker.onmessage = ({ data }) => this.settle(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.failAll(new Error(event.message || 'The core stopped.'));
    };
    this.initId = this.nextId;
    this.ready = this.send('init', [], { wasmBinary: this.wasm.slice() });
  }

  settle({ id, result, error }) {
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    if (error === undefined) {
      call.resolve(result);
      return;
    }
    call.reject(new Error(error));
    // The core threw past the command line's own handling (a wasm trap, memory exhausted): its
    // state is not to be trusted, so the next call gets a new worker. Not when loading failed:
    // that would only fail again.
    if (id !== this.initId) this.renew(new Error(error));
  }

  renew(error) {
    this.worker.terminate();
    this.failAll(error);
    this.start();
  }

  failAll(error) {
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) call.reject(error);
  }

  send(method, args, extra = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, method, args, ...extra });
    });
  }

  get busy() {
    return this.pending.size > 0;
  }

  // tarnwick-cli's run and the preview's view, in the worker; the input arrays are copied to it.
  async run(args, files = {}) {
    await this.ready;
    return this.send('run', [args, files]);
  }

  async view(bytes, options) {
    await this.ready;
    return this.send('view', [bytes, options]);
  }

  // Ends what runs now: its calls reject with Cancelled, and a new worker takes the next ones.
  cancel() {
    if (this.busy) this.renew(new Cancelled());
  }
}
