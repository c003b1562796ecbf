// The core in a Web Worker, so that the page never waits for it: one call at a time, by message.
// {id, method: 'init', wasmBinary} loads it; {id, method: 'run' | 'view', args} calls it and
// answers {id, result} (its buffers handed over, not copied) or {id, error}.
import { load } from './tarnwick.mjs';

let core = null;

// The typed arrays of a result, to be moved to the page rather than copied.
function buffersOf(value, into = []) {
  if (ArrayBuffer.isView(value)) {
    into.push(value.buffer);
  } else if (value && typeof value === 'object') {
    for (const item of Object.values(value)) buffersOf(item, into);
  }
  return into;
}

self.onmessage = async ({ data: { id, method, args, wasmBinary } }) => {
  try {
    let result;
    if (method === 'init') {
      core = await load({ wasmBinary });
      result = true;
    } else if (method === 'run') {
      result = core.run(...args);
    } else if (method === 'view') {
      result = core.view(...args);
    } else {
      throw new Error(`no such call: ${method}`);
    }
    self.postMessage({ id, result }, buffersOf(result));
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
