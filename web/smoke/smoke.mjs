// The smoke program in node, and the pictures the smoke scripts build.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

// Loads the smoke program (SMOKE_JS and the .wasm beside it): {run(picture, source, job, write)}
// returns {hex, header} as Buffers (write: 1 the hex data file, 2 the C header, 3 both), or {error}
// with the exception's text.
export async function loadSmoke(smokeJs) {
  const createSmoke = createRequire(import.meta.url)(path.resolve(smokeJs));
  // The module is given its wasm bytes: node 20's fetch would otherwise be asked for a file path.
  const smoke = await createSmoke({ wasmBinary: fs.readFileSync(smokeJs.replace(/\.js$/, '.wasm')) });
  const text = (s) => {
    const size = smoke.lengthBytesUTF8(s) + 1;
    const at = smoke._malloc(size);
    smoke.stringToUTF8(s, at, size);
    return at;
  };
  return {
    run(picture, source, job, write = 3) {
      const bytes = smoke._malloc(Math.max(picture.length, 1));
      smoke.HEAPU8.set(picture, bytes);
      const sourceAt = text(source);
      const jobAt = text(job);
      const failed = smoke._tarnwick_smoke_run(bytes, picture.length, sourceAt, jobAt, write);
      for (const at of [bytes, sourceAt, jobAt]) smoke._free(at);
      // HEAPU8 is looked up after the run: a grown memory is a new buffer.
      const output = (which) => {
        const at = smoke._tarnwick_smoke_output(which);
        return Buffer.from(smoke.HEAPU8.subarray(at, at + smoke._tarnwick_smoke_output_size(which)));
      };
      return failed ? { error: output(2).toString('utf8') } : { hex: output(0), header: output(1) };
    },
    // A JPEG of width x height whose pixel(x, y) is [r, g, b], encoded by the wasm libjpeg.
    jpeg(width, height, pixel, { quality = 85, progressive = false } = {}) {
      const rgb = smoke._malloc(width * height * 3);
      for (let y = 0, i = rgb; y < height; ++y) {
        for (let x = 0; x < width; ++x, i += 3) smoke.HEAPU8.set(pixel(x, y), i);
      }
      smoke._tarnwick_smoke_encode_jpeg(rgb, width, height, quality, progressive ? 1 : 0);
      smoke._free(rgb);
      const at = smoke._tarnwick_smoke_output(0);
      return Buffer.from(smoke.HEAPU8.subarray(at, at + smoke._tarnwick_smoke_output_size(0)));
    },
  };
}

// A 24 bpp BMP of width x height whose pixel(x, y) is [r, g, b].
export function bmp24(width, height, pixel) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const file = Buffer.alloc(54 + stride * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10); // bfOffBits
  file.writeUInt32LE(40, 14); // biSize
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26); // biPlanes
  file.writeUInt16LE(24, 28); // biBitCount
  file.writeUInt32LE(stride * height, 34); // biSizeImage
  for (let y = 0; y < height; ++y) {
    const row = 54 + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = pixel(x, y);
      file[row + 3 * x] = b;
      file[row + 3 * x + 1] = g;
      file[row + 3 * x + 2] = r;
    }
  }
  return file;
}
