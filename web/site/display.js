// How a result is drawn: as the picture's own colours, or as a display would show its bytes.
// A view is what the core's view() returns: {width, height, bitsPerPixel, rgba, grey, rgb565, bits}.

export const DISPLAYS = [
  ['picture', 'Picture (its own colours)'],
  ['oled', 'OLED (lit pixels on black)'],
  ['epaper', 'E-paper (black ink on white)'],
  ['tft', 'TFT (RGB565 colours)'],
];

// The colour of a lit OLED pixel: a cold white, so lit and unlit read apart from the page.
const LIT = [0xdf, 0xf3, 0xff];

// Larger canvases than this are slow to draw and may fail to allocate: the zoom is lowered instead.
const MAX_CANVAS_PIXELS = 32 * 1024 * 1024;
const MAX_CANVAS_SIDE = 16384;

// The RGBA bytes a display shows for the view, one pixel for each of the result's pixels.
export function displayPixels(view, mode) {
  const count = view.width * view.height;
  if (mode === 'picture') return new Uint8ClampedArray(view.rgba.buffer, view.rgba.byteOffset, count * 4);
  const out = new Uint8ClampedArray(count * 4);
  const paint = PAINTERS[mode];
  if (!paint) throw new Error(`unknown display: ${mode}`);
  paint(view, out, count);
  return out;
}

const PAINTERS = {
  // A 1 bit lights the pixel (the bits as written under --one-is); more bits: the grey level's brightness.
  oled(view, out, count) {
    for (let i = 0; i < count; ++i) {
      const level = view.bits ? view.bits[i] * 255 : view.grey[i];
      setPixel(out, i, (LIT[0] * level) / 255, (LIT[1] * level) / 255, (LIT[2] * level) / 255);
    }
  },
  // GxEPD2's meaning of a bit: 1 is white paper, 0 black ink. More bits: grey ink on white.
  epaper(view, out, count) {
    for (let i = 0; i < count; ++i) {
      const level = view.bits ? view.bits[i] * 255 : view.grey[i];
      setPixel(out, i, level, level, level);
    }
  },
  // The RGB565 value each pixel is written as, widened back to 8 bits a channel by repeating its top bits.
  tft(view, out, count) {
    for (let i = 0; i < count; ++i) {
      const v = view.rgb565[i];
      const r = v >> 11, g = (v >> 5) & 0x3f, b = v & 0x1f;
      setPixel(out, i, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
  },
};

function setPixel(out, i, r, g, b) {
  const o = i * 4;
  out[o] = r;
  out[o + 1] = g;
  out[o + 2] = b;
  out[o + 3] = 255;
}

// The largest zoom not above the one asked for at which the canvas stays drawable.
export function usableZoom(width, height, zoom) {
  let z = Math.max(1, Math.floor(zoom));
  while (z > 1 && (width * z > MAX_CANVAS_SIDE || height * z > MAX_CANVAS_SIDE ||
                   width * z * height * z > MAX_CANVAS_PIXELS)) --z;
  return z;
}

// Draws the view on the canvas, each pixel a zoom x zoom square, with grid lines between pixels
// from zoom 3 (at smaller zooms the lines would hide the pixels). Returns the zoom used.
export function drawResult(canvas, view, { mode = 'picture', zoom = 1, grid = false } = {}) {
  const z = usableZoom(view.width, view.height, zoom);
  const pixels = displayPixels(view, mode);
  const image = new ImageData(pixels.slice(0, view.width * view.height * 4), view.width, view.height);
  canvas.width = view.width * z;
  canvas.height = view.height * z;
  canvas.style.width = `${canvas.width / devicePixelRatioOf(canvas)}px`;
  const context = canvas.getContext('2d');
  if (z === 1) {
    context.putImageData(image, 0, 0);
  } else {
    drawScaled(context, image, z);
  }
  if (grid && z >= 3) drawGrid(context, view.width, view.height, z, mode);
  return z;
}

// One canvas pixel for each device pixel, so that zoom 1 shows the result's pixels exactly.
function devicePixelRatioOf(canvas) {
  return canvas.ownerDocument?.defaultView?.devicePixelRatio || 1;
}

// Integer scaling without smoothing: every result pixel becomes a block of one colour.
function drawScaled(context, image, z) {
  const source = new OffscreenCanvas(image.width, image.height);
  source.getContext('2d').putImageData(image, 0, 0);
  context.imageSmoothingEnabled = false;
  context.drawImage(source, 0, 0, image.width * z, image.height * z);
}

// A thin line on the left and top edge of every pixel; on an OLED a mid grey, seen on lit and dark pixels.
function drawGrid(context, width, height, z, mode) {
  context.fillStyle = mode === 'oled' ? 'rgba(128, 128, 128, 0.5)' : 'rgba(0, 0, 0, 0.22)';
  for (let x = 1; x < width; ++x) context.fillRect(x * z, 0, 1, height * z);
  for (let y = 1; y < height; ++y) context.fillRect(0, y * z, width * z, 1);
}

// "128 x 64, 1 bpp": the size and pixel format under the preview.
export function describeView(view) {
  return `${view.width} x ${view.height}, ${view.bitsPerPixel} bpp`;
}
