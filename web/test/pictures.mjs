// The pictures the node tests run the core on, made here or taken from the fuzzers' seeds: BMP of
// 1, 4 and 24 bpp, palette and RGBA PNGs, JPEGs, GIFs, odd widths; and damaged files.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const seeds = path.join(here, '..', '..', 'tests', 'data');

// A BMP of width x height: 24 bpp with pixel(x, y) = [r, g, b], or 1 / 4 bpp with index(x, y)
// into `colours`.
export function bmp(bits, width, height, value, colours = []) {
  const stride = Math.ceil((width * bits) / 32) * 4;
  const table = bits === 24 ? 0 : (1 << bits) * 4;
  const offset = 54 + table;
  const file = Buffer.alloc(offset + stride * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(offset, 10); // bfOffBits
  file.writeUInt32LE(40, 14); // biSize
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26); // biPlanes
  file.writeUInt16LE(bits, 28); // biBitCount
  file.writeUInt32LE(stride * height, 34); // biSizeImage
  colours.forEach(([r, g, b], i) => file.set([b, g, r, 0], 54 + 4 * i));
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      if (bits === 24) {
        const [r, g, b] = value(x, y);
        file.set([b, g, r], row + 3 * x);
      } else if (bits === 4) {
        file[row + (x >> 1)] |= value(x, y) << (x & 1 ? 0 : 4);
      } else {
        file[row + (x >> 3)] |= value(x, y) << (7 - (x & 7));
      }
    }
  }
  return file;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// A palette PNG of 4 bits a pixel with `colours` ([r, g, b] each) and index(x, y).
export function palettePng4(width, height, colours, index) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 4; // bit depth
  ihdr[9] = 3; // palette
  const stride = Math.ceil(width / 2);
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) raw[y * (stride + 1) + 1 + (x >> 1)] |= index(x, y) << (x & 1 ? 0 : 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('PLTE', Buffer.from(colours.flat())),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export const seed = (folder, name) => fs.readFileSync(path.join(seeds, folder, name));
const sixteen = Array.from({ length: 16 }, (_, i) => [(i * 53) % 256, (i * 97 + 30) % 256, (i * 31 + 200) % 256]);
const waves = (x, y) => [Math.round(127.5 + 127.5 * Math.sin(x / 7)), Math.round(127.5 + 127.5 * Math.cos(y / 5)), (x + 2 * y) % 256];

export const pictures = [
  ['mono_37x11.bmp', bmp(1, 37, 11, (x, y) => (x * y + x) % 3 === 0 ? 1 : 0, [[0, 0, 0], [255, 255, 255]])],
  ['inverse_13x9.bmp', bmp(1, 13, 9, (x, y) => (x + y) & 1, [[255, 255, 255], [0, 0, 0]])],
  ['four_21x7.bmp', bmp(4, 21, 7, (x, y) => (x + 3 * y) % 16, sixteen)],
  ['true_37x23.bmp', bmp(24, 37, 23, waves)],
  ['palette_45x17.png', palettePng4(45, 17, sixteen, (x, y) => (x + 3 * y) % 16)],
  ['rgba.png', seed('fuzz-seeds-png', 'rgba.png')],
  ['ycbcr_420_odd.jpg', seed('fuzz-seeds-jpeg', 'ycbcr_420_odd.jpg')],
  ['forty_colours.gif', seed('fuzz-seeds-gif', 'forty_colours.gif')],
  ['interlaced_7x13.gif', seed('fuzz-seeds-gif', 'interlaced_7x13.gif')],
];
export const damaged = [
  ['truncated.png', seed('fuzz-seeds-png', 'truncated.png')],
  ['truncated.jpg', seed('fuzz-seeds-jpeg', 'truncated.jpg')],
  ['bad.bmp', Buffer.from('BM this is no picture')],
];
