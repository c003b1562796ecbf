// The studio's options: one object whose fields are tarnwick-cli's options, their defaults the
// CLI's, and the one mapping from it to the command line that the page runs and shows. The CLI
// itself judges the command: what is refused here is only what a hidden control would add.

export const DEFAULTS = Object.freeze({
  conversion: 'none', // 'none' writes the picture as it is (the hex command)
  threshold: null, // null: the CLI's own (128; 200 for a 4 bpp picture's colours without dithering)
  grey: 'average',
  dither: 'none',
  paletteMethod: 'frequent',
  crop: '',
  rotate: '',
  flip: '',
  resize: '',
  fit: 'contain',
  filter: 'smooth',
  background: 'white',
  format: 'hex',
  layout: 'rows',
  lvgl: '9',
  oneIs: '',
  padding: '',
  palette: '',
  progmem: false,
  split: false,
  frames: false,
  name: '',
  source: '',
});

export const CHOICES = Object.freeze({
  conversion: [
    ['none', 'None: the picture as it is'],
    ['mono', 'Black and white (1 bpp)'],
    ['16', '16 colours (4 bpp)'],
    ['copy', 'Copy'],
    ['darken', 'Darken 10 %'],
    ['invert', 'Invert colours'],
  ],
  grey: [['average', 'Average (R + G + B) / 3'], ['luma', 'Luma (299 R + 587 G + 114 B)']],
  dither: [['none', 'None'], ['floyd-steinberg', 'Floyd-Steinberg'], ['atkinson', 'Atkinson'], ['ordered', 'Ordered (Bayer 8x8)']],
  paletteMethod: [['frequent', 'Most frequent colours'], ['median-cut', 'Median cut']],
  rotate: [['', 'None'], ['90', '90° clockwise'], ['180', '180°'], ['270', '270° clockwise']],
  flip: [['', 'None'], ['h', 'Left-right'], ['v', 'Upside down']],
  fit: [['contain', 'Contain (pad)'], ['cover', 'Cover (cut)'], ['stretch', 'Stretch']],
  filter: [['smooth', 'Smooth'], ['nearest', 'Nearest (pixel art)']],
  background: [['white', 'White'], ['black', 'Black']], // or any #RRGGBB
  format: [
    ['hex', 'Hex data file (.txt)'],
    ['c', 'C header (.h)'],
    ['bin', 'Binary (.bin)'],
    ['lvgl', 'LVGL image (.c)'],
    ['lvgl-bin', 'LVGL binary image (.bin)'],
  ],
  layout: [
    ['rows', 'Rows (MSB first)'],
    ['rows-lsb', 'Rows, LSB first (XBM)'],
    ['pages', 'Pages (SSD1306)'],
    ['rgb565', 'RGB565'],
    ['rgb565-swapped', 'RGB565, bytes swapped'],
    ['grey4', 'Grey, 4 bits'],
    ['grey8', 'Grey, 8 bits'],
  ],
  lvgl: [['9', 'LVGL 9'], ['8', 'LVGL 8']],
  oneIs: [['', 'The stored index'], ['white', 'White'], ['black', 'Black']],
  padding: [['', 'Zeros'], ['white', 'White'], ['black', 'Black']],
  palette: [['', 'As the hex file (0xRRGGBB)'], ['rgb565', 'RGB565']],
});

// The options that shape the picture before it is converted: a picture fitted once under them is
// kept while only the others change.
export const FIT_KEYS = Object.freeze(['crop', 'rotate', 'flip', 'resize', 'fit', 'filter', 'background']);

const resizesBothSides = (resize) => /^\d+x\d+$/.test(resize);
const cFormats = new Set(['c']);
const lvglFormats = new Set(['lvgl', 'lvgl-bin']);

// For each option that does not apply to the others' values, why (the page disables its control
// and leaves it out of the command); the others are absent.
export function inactive(o) {
  const why = {};
  if (o.conversion !== 'mono') why.threshold = 'Applies to black and white.';
  if (o.conversion !== 'mono' && o.layout !== 'grey4' && o.layout !== 'grey8') {
    why.grey = 'Applies to black and white and the grey layouts.';
  }
  if (o.conversion !== 'mono' && o.conversion !== '16') why.dither = 'Applies to black and white and 16 colours.';
  if (o.conversion !== '16') why.paletteMethod = 'Applies to 16 colours.';
  if (!resizesBothSides(o.resize)) why.fit = 'Applies to a resize to W x H.';
  if (!o.resize) why.filter = 'Applies to a resize.';
  if (o.format === 'hex') why.layout = 'The hex data file has its own layout.';
  if (!lvglFormats.has(o.format)) why.lvgl = 'Applies to the LVGL formats.';
  if (!o.oneIs) why.padding = 'Needs "1 bit is" white or black.';
  for (const key of ['palette', 'progmem', 'split']) {
    if (!cFormats.has(o.format)) why[key] = 'Applies to the C header.';
  }
  if (o.format !== 'c' && o.format !== 'bin') why.frames = 'Applies to the C header and the binary file.';
  if (o.format !== 'c' && o.format !== 'lvgl') why.name = 'Applies to the C header and the LVGL image.';
  if (o.format !== 'hex') why.source = 'Applies to the hex data file.';
  return why;
}

// Hints for a combination the CLI would refuse, in the page's words; the CLI's own message is
// shown when it runs.
export function problems(o) {
  const found = [];
  if (o.crop && !/^\d+x\d+\+\d+\+\d+$/.test(o.crop)) found.push('Crop is W x H + X + Y, as 64x32+10+0.');
  if (o.resize && !/^(\d+x\d+|\d+|x\d+)$/.test(o.resize)) found.push('Resize is WxH, W or xH, as 128x64.');
  if (o.background && !/^(white|black|#[0-9a-fA-F]{6})$/.test(o.background)) {
    found.push('Background is white, black or #RRGGBB.');
  }
  if (o.name && !/^[A-Za-z_][A-Za-z0-9_]*$/.test(o.name)) found.push('Name is a C identifier.');
  return found;
}

// The tarnwick-cli arguments (without the program's name) for `inputNames` under `o`, writing
// into the folder `outDir` under the CLI's own file names.
export function argsFor(o, inputNames, { outDir = 'out' } = {}) {
  const off = inactive(o);
  const on = (key) => !(key in off) && o[key] !== DEFAULTS[key] && o[key] !== '' && o[key] !== null && o[key] !== false;
  const args = [];
  if (o.conversion === 'none') {
    args.push('hex');
  } else {
    args.push('convert', `--${o.conversion}`);
    if (on('threshold')) args.push('--threshold', String(o.threshold));
    if (on('dither')) args.push('--dither', o.dither);
    if (on('paletteMethod')) args.push('--palette-method', o.paletteMethod);
  }
  if (on('grey')) args.push('--grey', o.grey);
  args.push(...inputNames);
  if (on('crop')) args.push('--crop', o.crop);
  if (on('rotate')) args.push('--rotate', o.rotate);
  if (on('flip')) args.push('--flip', o.flip);
  if (on('resize')) args.push('--resize', o.resize);
  if (on('fit')) args.push('--fit', o.fit);
  if (on('filter')) args.push('--filter', o.filter);
  if (on('background')) args.push('--background', o.background);
  if (on('format')) args.push('--format', o.format);
  if (on('lvgl')) args.push('--lvgl', o.lvgl);
  if (on('layout')) args.push('--layout', o.layout);
  if (on('oneIs')) args.push('--one-is', o.oneIs);
  if (on('padding')) args.push('--padding', o.padding);
  if (on('palette')) args.push('--palette', o.palette);
  if (on('progmem')) args.push('--progmem');
  if (on('split')) args.push('--split');
  if (on('frames')) args.push('--frames', 'all');
  if (on('name')) args.push('--name', o.name);
  if (on('source')) args.push('--source', o.source);
  args.push('--out-dir', outDir);
  return args;
}

// The same arguments without the fitting options: what converts a picture already fitted.
export function argsWithoutFitting(o, inputNames, opts) {
  const unfitted = { ...o };
  for (const key of FIT_KEYS) unfitted[key] = DEFAULTS[key];
  return argsFor(unfitted, inputNames, opts);
}

// A key that changes exactly when the fitted picture does.
export function fitKey(o) {
  const off = inactive(o);
  return JSON.stringify(FIT_KEYS.map((key) => (key in off ? DEFAULTS[key] : o[key])));
}

// One argument as a POSIX shell reads it back.
function quoted(arg) {
  return /^[A-Za-z0-9_@%+=:,./-]+$/.test(arg) ? arg : `'${arg.replaceAll("'", "'\\''")}'`;
}

// The command a shell runs: 'tarnwick-cli convert --mono logo.png --out-dir out'.
export function commandLine(args) {
  return ['tarnwick-cli', ...args].map(quoted).join(' ');
}
