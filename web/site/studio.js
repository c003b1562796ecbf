// What the page asks of the core: pictures by name, their previews and their outputs. Every byte
// comes from tarnwick-cli's own run (in a Web Worker); the page adds only this order of calls.
//
// A preview is quick because the fitted picture is kept: the fitting options (crop, rotate, flip,
// resize, background) run once over the original and leave a BMP of the fitted picture; every
// other change converts only that BMP, under the original's name, so that the texts that quote
// the name read the same. A failure runs the whole command over the original, so that the
// message shown is the command line's own.
import { load } from './tarnwick.mjs';
import { Cancelled, CoreWorker, wasmBytes } from './core_client.js';
import { argsFor, argsWithoutFitting, DEFAULTS, FIT_KEYS, fitKey } from './options.js';

const textual = /\.(txt|h|c)$/;
const decoder = new TextDecoder();
// A text output is shown up to this many bytes: a picture of hundreds of MB of pixels writes more
// text than a JavaScript string holds. The download is always the whole file.
const kShownTextBytes = 1 << 20;

// The files a run wrote, by the CLI's names without their folder: {name, bytes, text (the start of
// a text file, else null), truncated (text is not all of it)}.
function outputsOf(files, folder) {
  return Object.entries(files)
    .filter(([name]) => name.startsWith(`${folder}/`))
    .map(([name, bytes]) => {
      const base = name.slice(folder.length + 1);
      const shown = textual.test(base) ? decoder.decode(bytes.subarray(0, kShownTextBytes)) : null;
      return { name: base, bytes, text: shown, truncated: shown !== null && bytes.length > kShownTextBytes };
    })
    .sort((a, b) => a.name.localeCompare(b.name));
}

// A name the command line reads as a file: no folder part, no leading '-' (an option).
function safeName(name) {
  const base = String(name || '').split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, '');
  return (base || 'picture').replace(/^-+/, '_');
}

export class Studio {
  static async start() {
    const wasm = await wasmBytes();
    const studio = new Studio(new CoreWorker(wasm));
    // The page's own instance, for scripts (window.tarnwick): the same core, called directly.
    studio.core = await load({ wasmBinary: wasm.slice() });
    await studio.worker.ready;
    return studio;
  }

  // `worker`: a CoreWorker, or anything with its run, view, cancel and busy (node's tests call the
  // core directly).
  constructor(worker) {
    this.worker = worker;
    this.pictures = new Map();
    this.nextId = 1;
    this.latest = 0;
    this.onProgress = null; // (text) while a call runs, null when none does
  }

  // A picture from a File (dropped, chosen or pasted) or {name, bytes}; its name made unique.
  async add(file) {
    // A Blob has a bytes() method of its own in newer browsers: a File is read as a Blob.
    const bytes = file instanceof Blob ? new Uint8Array(await file.arrayBuffer()) : new Uint8Array(file.bytes);
    let name = safeName(file.name);
    const taken = new Set([...this.pictures.values()].map((p) => p.name));
    for (let n = 2; taken.has(name); ++n) name = safeName(file.name).replace(/(\.[^.]*)?$/, (ext) => `-${n}${ext}`);
    const picture = {
      id: this.nextId++,
      name,
      bytes,
      url: URL.createObjectURL(new Blob([bytes], { type: file.type || '' })),
      fitted: new Map(), // fitKey -> Promise of {bytes} or {failed}
    };
    this.pictures.set(picture.id, picture);
    return picture;
  }

  remove(id) {
    const picture = this.pictures.get(id);
    if (!picture) return;
    URL.revokeObjectURL(picture.url);
    this.pictures.delete(id);
  }

  async call(text, method, ...args) {
    this.onProgress?.(text);
    try {
      return await this.worker[method](...args);
    } finally {
      if (!this.worker.busy) this.onProgress?.(null);
    }
  }

  // The fitted picture of `picture` under the fitting options of `o`, kept for the next call.
  fitted(picture, o) {
    const key = fitKey(o);
    let fitted = picture.fitted.get(key);
    if (!fitted) {
      const fitting = { ...DEFAULTS, conversion: 'copy' };
      for (const k of FIT_KEYS) fitting[k] = o[k];
      const args = argsFor(fitting, [picture.name]);
      if (args.length === argsFor({ ...DEFAULTS, conversion: 'copy' }, [picture.name]).length) {
        fitted = Promise.resolve({ bytes: picture.bytes }); // nothing to fit: the original
      } else {
        const bmp = `${picture.name}.fitted.bmp`;
        args.splice(-2, 2, '--bmp', bmp);
        fitted = this.call(`Reading and fitting ${picture.name}…`, 'run', args, { [picture.name]: picture.bytes })
          .then((run) => (run.status === 0 ? { bytes: run.files[bmp] } : { failed: true }));
      }
      picture.fitted.set(key, fitted);
      fitted.catch(() => picture.fitted.delete(key));
    }
    return fitted;
  }

  // The whole command over the original: the reference for errors, frames and downloads.
  async whole(picture, o) {
    const args = argsFor(o, [picture.name]);
    const run = await this.call(`Converting ${picture.name}…`, 'run', args, { [picture.name]: picture.bytes });
    return { args, run, outputs: outputsOf(run.files, 'out') };
  }

  // The preview of `picture` under `o`: {args, status, stdout, stderr, view, outputs} with view the
  // result picture's pixels (see tarnwick.mjs view()), or {stale: true} when a later call came, or
  // {cancelled: true}.
  async preview(picture, o) {
    const seq = ++this.latest;
    const stale = { stale: true };
    try {
      const args = argsFor(o, [picture.name]);
      let run = null;
      let outputs = null;
      if (!o.frames || args.indexOf('--frames') < 0) {
        const fitted = await this.fitted(picture, o);
        if (seq !== this.latest) return stale;
        if (!fitted.failed) {
          const converting = argsWithoutFitting(o, [picture.name]);
          run = await this.call('Converting…', 'run', converting, { [picture.name]: fitted.bytes });
          outputs = outputsOf(run.files, 'out');
          if (run.status === 0 && o.conversion === 'none') {
            outputs.push({ name: '', bytes: fitted.bytes, text: null, picture: true });
          }
        }
      }
      if (!run || run.status !== 0) {
        if (seq !== this.latest) return stale;
        ({ run, outputs } = await this.whole(picture, o));
      }
      if (seq !== this.latest) return stale;
      const result = { args, status: run.status, stdout: run.stdout, stderr: run.stderr, view: null, outputs };
      if (run.status !== 0) return result;
      // The picture the outputs hold: the converted BMP (the first frame's), or the fitted one.
      const shown = outputs.find((f) => f.picture) ?? outputs.find((f) => f.name.endsWith('.bmp'));
      result.outputs = outputs.filter((f) => !f.picture);
      if (shown) {
        const view = await this.call('Drawing…', 'view', shown.bytes, { oneIs: o.oneIs || 'stored', grey: o.grey });
        if (seq !== this.latest) return stale;
        if (view.error) {
          result.status = 1;
          result.stderr = view.error;
        } else {
          result.view = view;
        }
      }
      return result;
    } catch (error) {
      if (error instanceof Cancelled || error?.cancelled) return { cancelled: true };
      throw error;
    }
  }

  // The whole command over each picture's original (downloads, a batch): [{picture, args, status,
  // stderr, outputs}] in order; stops at a cancel.
  async job(pictures, o, { onProgress } = {}) {
    const done = [];
    for (const [i, picture] of pictures.entries()) {
      onProgress?.(i, pictures.length, picture);
      try {
        const { args, run, outputs } = await this.whole(picture, o);
        done.push({ picture, args, status: run.status, stderr: run.stderr, outputs });
      } catch (error) {
        if (error instanceof Cancelled || error?.cancelled) break;
        throw error;
      }
    }
    onProgress?.(done.length, pictures.length, null);
    return done;
  }

  // Stops the running call (a long fit or job) at once.
  cancel() {
    ++this.latest;
    this.worker.cancel();
    this.onProgress?.(null);
  }
}
