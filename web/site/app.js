// The studio page: wires the controls to the pipeline (studio.js) and shows what comes back.
// Every option value and choice comes from options.js, so the page and the command line it
// shows share one list.

import { DEFAULTS, CHOICES, argsFor, commandLine, inactive, problems } from './options.js';
import { Studio } from './studio.js';
import { DISPLAYS, drawResult, describeView } from './display.js';

const $ = (id) => document.getElementById(id);

// Typing in a text field waits for a pause; every other control previews at once.
const TYPING_PAUSE_MS = 350;
// Longer texts are cut in #output so the page stays quick; copy and download take the whole file.
const SHOWN_TEXT_LIMIT = 256 * 1024;
const HEX_DUMP_BYTES = 512;

const KEYS = Object.keys(DEFAULTS);
const kebab = (key) => key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
const controlId = (key) => `opt-${kebab(key)}`;
const control = (key) => $(controlId(key));

// Display presets: the options a display library takes, how its panel shows pixels, and the
// section of displays.md with its recipe. Options a preset does not name stay as the user set them.
const PRESET_BASE = { oneIs: '', padding: '', palette: '', progmem: false, split: false };
const PRESETS = [
  { id: 'none', label: 'None (keep my options)' },
  {
    id: 'gfx-bitmap', label: 'SSD1306 / SH1106 128 x 64 OLED: Adafruit GFX drawBitmap',
    recipe: 'Adafruit GFX: `drawBitmap`', display: 'oled',
    options: { conversion: 'mono', resize: '128x64', format: 'c', layout: 'rows', oneIs: 'white', progmem: true },
  },
  {
    id: 'u8g2-xbm', label: '128 x 64 OLED: u8g2 drawXBMP',
    recipe: 'u8g2: `drawXBM`', display: 'oled',
    options: { conversion: 'mono', resize: '128x64', format: 'c', layout: 'rows-lsb', oneIs: 'white', progmem: true },
  },
  {
    id: 'u8g2-bitmap', label: '128 x 64 OLED: u8g2 drawBitmap',
    recipe: 'u8g2: `drawBitmap`', display: 'oled',
    options: { conversion: 'mono', resize: '128x64', format: 'c', layout: 'rows', oneIs: 'white' },
  },
  {
    id: 'ssd1306-pages', label: 'SSD1306 / SH1106 128 x 64 OLED: frame buffer in pages',
    recipe: 'SSD1306 / SH1106', display: 'oled',
    options: { conversion: 'mono', resize: '128x64', format: 'c', layout: 'pages', oneIs: 'white', padding: 'black' },
  },
  {
    id: 'ssd1306-pages-32', label: 'SSD1306 128 x 32 OLED: frame buffer in pages',
    recipe: 'SSD1306 / SH1106', display: 'oled',
    options: { conversion: 'mono', resize: '128x32', format: 'c', layout: 'pages', oneIs: 'white', padding: 'black' },
  },
  {
    id: 'epaper-gxepd2', label: 'E-paper 296 x 128: GxEPD2 writeImage',
    recipe: 'E-paper frame buffer', display: 'epaper',
    options: { conversion: 'mono', resize: '296x128', format: 'c', layout: 'rows', oneIs: 'white', padding: 'white' },
  },
  {
    id: 'tft-espi', label: 'TFT 160 x 128 (ST7735): TFT_eSPI pushImage, RGB565',
    recipe: 'TFT_eSPI: `pushImage`', display: 'tft',
    options: { conversion: 'none', resize: '160x128', format: 'c', layout: 'rgb565' },
  },
  {
    id: 'gfx-rgb', label: 'TFT 320 x 240 (ILI9341): Adafruit GFX drawRGBBitmap',
    recipe: 'Adafruit GFX: `drawRGBBitmap`', display: 'tft',
    options: { conversion: 'none', resize: '320x240', format: 'c', layout: 'rgb565', progmem: true },
  },
  {
    id: 'tft-sprite4', label: 'TFT 4-bit sprite with its palette: TFT_eSPI',
    recipe: 'TFT_eSPI: a 4-bit sprite', display: 'tft',
    options: { conversion: '16', format: 'c', layout: 'rows', palette: 'rgb565' },
  },
  {
    id: 'grey4-oled', label: 'SSD1322 256 x 64 grey OLED: 4-bit grey',
    recipe: '4-bit grey OLED', display: 'oled',
    options: { conversion: 'none', resize: '256x64', format: 'c', layout: 'grey4' },
  },
  {
    id: 'lvgl', label: 'LVGL 9 image: C file, RGB565',
    recipe: 'LVGL images', display: 'tft',
    options: { conversion: 'none', format: 'lvgl', layout: 'rgb565', lvgl: '9' },
  },
  {
    id: 'raw', label: 'Raw bytes for SPI flash or an SD card: RGB565',
    recipe: 'Raw bytes', display: 'tft',
    options: { conversion: 'none', format: 'bin', layout: 'rgb565' },
  },
];

const state = {
  studio: null,
  entries: [],          // {picture, size: 'W x H' once the browser has decoded it}
  selectedId: null,
  view: null,           // the selected picture's last result, redrawn when the display or zoom changes
  outputs: [],          // [{name, bytes, text?}] of the last preview
  outputUrls: [],       // their blob: URLs in #downloads, released when the next ones come
  copySource: () => '', // what #copy-output copies: the whole file of the output shown
  waiting: null,        // files opened while the converter was still loading
  previewSerial: 0,     // the latest preview asked for; older answers are dropped
  previewing: false,
  jobRunning: false,
  cancelled: false,
  coreText: null,       // what the converter says it is doing, while it works
  jobText: null,
  sections: null,       // displays.md by its '## ' headings
  marked: null,
  pastedCount: 0,
};

// ---------------------------------------------------------------------------------------------
// Start

// A module runs once the document is parsed; the listener covers a page that inlines it early.
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();

async function start() {
  buildControls();
  writeControls(DEFAULTS);
  wireControls();
  wirePictures();
  wireOutput();
  refreshForm();
  loadRecipes();
  try {
    state.studio = await Studio.start();
  } catch (error) {
    setStatus('error', `The converter could not start: ${messageOf(error)}`);
    return;
  }
  // What the converter is doing right now, for the status line while it works.
  state.studio.onProgress = (text) => {
    state.coreText = text;
    showActivity();
  };
  window.tarnwick = state.studio.core;
  window.studio = state.studio;
  setStatus('idle', 'Ready. Open a picture to start.');
  for (const file of state.waiting ?? []) await addFile(file);
  state.waiting = null;
  if (selectedEntry()) schedulePreview();
}

// ---------------------------------------------------------------------------------------------
// Controls

function buildControls() {
  for (const key of KEYS) {
    const element = control(key);
    if (element?.tagName === 'SELECT') fillSelect(element, CHOICES[key] ?? []);
    if (element) addControlHint(element);
  }
  addControlHint($('opt-threshold-default'));
  // The named backgrounds as suggestions; the field takes any #RRGGBB too.
  $('backgrounds').replaceChildren(...(CHOICES.background ?? []).map(([value, label]) => new Option(label, value)));
  fillSelect($('preset'), PRESETS.map((p) => [p.id, p.label]));
  fillSelect($('display'), DISPLAYS);
}

function fillSelect(select, choices) {
  select.replaceChildren(...choices.map(([value, label]) => new Option(label, value)));
}

// A line under the control for why it is disabled, read out with it.
function addControlHint(element) {
  const hint = document.createElement('p');
  hint.className = 'control-hint';
  hint.id = `${element.id}-hint`;
  (element.closest('.field') ?? element.closest('.check')).append(hint);
  element.setAttribute('aria-describedby', [element.getAttribute('aria-describedby'), hint.id].filter(Boolean).join(' '));
}

function writeControls(options) {
  for (const key of KEYS) {
    if (key === 'threshold') {
      $('opt-threshold-default').checked = options.threshold === null;
      if (options.threshold !== null) $('opt-threshold').value = options.threshold;
      continue;
    }
    const element = control(key);
    if (!element) continue;
    if (element.type === 'checkbox') element.checked = Boolean(options[key]);
    else element.value = options[key];
  }
}

function readControl(key) {
  if (key === 'threshold') {
    return $('opt-threshold-default').checked ? null : Number($('opt-threshold').value);
  }
  const element = control(key);
  if (!element) return DEFAULTS[key];
  if (element.type === 'checkbox') return element.checked;
  return element.tagName === 'INPUT' ? element.value.trim() : element.value;
}

// The options as the controls show them. A value left in a disabled control stays out of the
// command: argsFor() leaves out what inactive() names.
function currentOptions() {
  return Object.fromEntries(KEYS.map((key) => [key, readControl(key)]));
}

function wireControls() {
  const form = $('options');
  form.addEventListener('submit', (event) => event.preventDefault());
  form.addEventListener('input', (event) => {
    const typing = event.target.type === 'text';
    optionsChanged(typing ? TYPING_PAUSE_MS : 0);
  });
  form.addEventListener('change', (event) => {
    if (event.target.id === 'preset') return;
    optionsChanged(0);
  });
  $('opt-threshold-default').addEventListener('change', () => {
    // Leaving the default starts the slider where the default was.
    if (!$('opt-threshold-default').checked) $('opt-threshold').focus();
  });
  $('preset').addEventListener('change', () => applyPreset($('preset').value));
  $('background-picker').addEventListener('input', () => {
    control('background').value = $('background-picker').value.toUpperCase();
    optionsChanged(0);
  });
  $('display').addEventListener('change', redraw);
  $('zoom').addEventListener('input', redraw);
  $('grid').addEventListener('change', redraw);
}

function optionsChanged(delay) {
  refreshForm();
  schedulePreview(delay);
}

function applyPreset(id) {
  const preset = PRESETS.find((p) => p.id === id);
  if (preset?.options) {
    writeControls({ ...currentOptions(), ...PRESET_BASE, ...preset.options });
    $('display').value = preset.display;
    redraw();
  }
  optionsChanged(0);
}

// Enables what takes part, shows why the rest does not, and the problems options.js finds.
function refreshForm() {
  const options = currentOptions();
  const off = inactive(options);
  for (const key of KEYS) {
    const element = key === 'threshold' ? $('opt-threshold-default') : control(key);
    setEnabled(element, !(key in off), off[key] ?? '');
  }
  // The slider moves only once the default is left.
  setEnabled($('opt-threshold'), !('threshold' in off) && options.threshold !== null, '');
  $('threshold-value').value = options.threshold === null ? 'default' : String(options.threshold);
  $('problems').replaceChildren(...problems(options).map((text) => listItem(text)));
  showCommand(options);
  showRecipe(options);
}

function setEnabled(element, enabled, why) {
  if (!element) return;
  element.disabled = !enabled;
  element.closest('.field, .check')?.classList.toggle('off', !enabled && element.type !== 'range');
  const hint = $(`${element.id}-hint`);
  if (hint) {
    hint.textContent = enabled ? '' : why;
    hint.title = hint.textContent;
  }
}

function listItem(text) {
  const item = document.createElement('li');
  item.textContent = text;
  return item;
}

// ---------------------------------------------------------------------------------------------
// Pictures: open, list, choose, remove, download

function wirePictures() {
  $('file-input').addEventListener('change', async () => {
    const files = [...$('file-input').files];
    $('file-input').value = '';  // choosing the same file again is a change too
    await addFiles(files);
  });
  wireDrop();
  document.addEventListener('paste', pasted);
  const list = $('pictures');
  list.addEventListener('click', pictureClicked);
  list.addEventListener('keydown', pictureKey);
  $('download-all').addEventListener('click', () => downloadFiles(state.entries));
  $('cancel').addEventListener('click', cancel);
}

// Dropping anywhere on the page opens the files; the drop zone only lights up while dragging.
function wireDrop() {
  let depth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    depth += 1;
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    depth = 0;
    document.body.classList.remove('dragging');
    const files = [...(event.dataTransfer?.files ?? [])];
    if (files.length === 0) return;
    event.preventDefault();
    addFiles(files);
  });
}

// A pasted picture; text pastes into the text fields as usual.
function pasted(event) {
  const items = [...(event.clipboardData?.items ?? [])].filter((item) => item.kind === 'file');
  const files = items.map((item) => item.getAsFile()).filter(Boolean);
  if (files.length === 0) return;
  event.preventDefault();
  addFiles(files.map(namePasted));
}

// A screenshot pastes as "image.png"; number them so that several stay apart in the list and in
// the names of their outputs.
function namePasted(file) {
  if (file.name && file.name !== 'image.png') return file;
  state.pastedCount += 1;
  const extension = (file.type.split('/')[1] || 'png').replace('jpeg', 'jpg');
  return new File([file], `pasted-${state.pastedCount}.${extension}`, { type: file.type });
}

async function addFiles(files) {
  if (files.length === 0) return;
  if (!state.studio) {
    // The converter is still loading: keep the files until it is ready.
    state.waiting = [...(state.waiting ?? []), ...files];
    return;
  }
  let first = null;
  for (const file of files) {
    const entry = await addFile(file);
    first ??= entry;
  }
  if (first) selectPicture(first.picture.id);
}

async function addFile(file) {
  let picture;
  try {
    // Read here and handed over as bytes: a File's own bytes() is a method in newer browsers,
    // which a {name, bytes} reader would take for the bytes.
    const bytes = new Uint8Array(await file.arrayBuffer());
    picture = await state.studio.add({ name: file.name, type: file.type, bytes });
  } catch (error) {
    setStatus('error', messageOf(error));
    return null;
  }
  const entry = { picture, size: '' };
  state.entries.push(entry);
  renderPictures();
  measurePicture(entry);
  if (!state.selectedId) selectPicture(picture.id);
  return entry;
}

// The picture's size as the browser decodes it, for the list; the converter reads it on its own.
function measurePicture(entry) {
  const image = new Image();
  image.onload = () => {
    entry.size = `${image.naturalWidth} x ${image.naturalHeight}`;
    renderPictures();
    if (entry.picture.id === state.selectedId) showOriginalInfo(entry);
  };
  image.src = entry.picture.url;
}

function renderPictures() {
  const list = $('pictures');
  const focused = list.contains(document.activeElement) ? document.activeElement : null;
  const focusedId = focused?.closest('li')?.dataset.id;
  const focusedPart = focused?.dataset.part;
  list.replaceChildren(...state.entries.map(pictureItem));
  if (focusedId) {
    const item = list.querySelector(`li[data-id="${CSS.escape(focusedId)}"]`);
    (focusedPart ? item?.querySelector(`[data-part="${focusedPart}"]`) : item)?.focus();
  }
  $('download-all').disabled = state.entries.length === 0;
}

function pictureItem(entry) {
  const { picture } = entry;
  const selected = picture.id === state.selectedId;
  const item = document.createElement('li');
  item.setAttribute('role', 'option');
  item.id = `picture-${picture.id}`;
  item.dataset.id = picture.id;
  item.dataset.name = picture.name;
  item.setAttribute('aria-selected', String(selected));
  item.tabIndex = selected ? 0 : -1;

  const label = document.createElement('span');
  const name = document.createElement('span');
  name.className = 'picture-name';
  name.textContent = picture.name;
  const size = document.createElement('span');
  size.className = 'picture-size';
  size.textContent = [entry.size, formatBytes(picture.bytes?.length ?? 0)].filter(Boolean).join(', ');
  label.append(name, size);

  item.append(label,
    smallButton('Download', `Download the files of ${picture.name}`, 'download'),
    smallButton('Remove', `Remove ${picture.name}`, 'remove'));
  return item;
}

function smallButton(text, description, part) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.dataset.part = part;
  button.setAttribute('aria-label', description);
  return button;
}

function pictureClicked(event) {
  const item = event.target.closest('li[data-id]');
  if (!item) return;
  const entry = state.entries.find((e) => String(e.picture.id) === item.dataset.id);
  const part = event.target.closest('button')?.dataset.part;
  if (part === 'download') downloadFiles([entry]);
  else if (part === 'remove') removePicture(entry);
  else selectPicture(entry.picture.id, { focus: true });
}

// A list box: the arrows, Home and End choose, Delete removes.
function pictureKey(event) {
  if (event.target.tagName === 'BUTTON') return;
  const index = state.entries.findIndex((e) => e.picture.id === state.selectedId);
  const last = state.entries.length - 1;
  const moves = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: last };
  if (event.key in moves) {
    event.preventDefault();
    const next = state.entries[Math.min(last, Math.max(0, moves[event.key]))];
    if (next) selectPicture(next.picture.id, { focus: true });
  } else if ((event.key === 'Delete' || event.key === 'Backspace') && index >= 0) {
    event.preventDefault();
    removePicture(state.entries[index], { focus: true });
  }
}

function selectedEntry() {
  return state.entries.find((e) => e.picture.id === state.selectedId) ?? null;
}

function selectPicture(id, { focus = false } = {}) {
  const changed = id !== state.selectedId;
  state.selectedId = id;
  renderPictures();
  if (focus) $(`picture-${id}`)?.focus();
  if (!changed) return;
  const entry = selectedEntry();
  showOriginal(entry);
  refreshForm();
  schedulePreview();
}

function removePicture(entry, { focus = false } = {}) {
  const index = state.entries.indexOf(entry);
  if (index < 0) return;
  state.entries.splice(index, 1);
  state.studio.remove(entry.picture.id);
  if (entry.picture.id === state.selectedId) {
    const next = state.entries[Math.min(index, state.entries.length - 1)];
    state.selectedId = null;
    if (next) {
      selectPicture(next.picture.id, { focus });
    } else {
      // Whatever the removed picture's preview still returns has nowhere to go.
      state.previewSerial += 1;
      state.previewing = false;
      showActivity();
      renderPictures();
      clearResult();
      showOriginal(null);
      refreshForm();
      setStatus('idle', 'Ready. Open a picture to start.');
      if (focus) $('file-input').focus();
    }
  } else {
    renderPictures();
  }
}

function showOriginal(entry) {
  const image = $('original');
  if (!entry) {
    image.hidden = true;
    image.removeAttribute('src');
    $('original-info').textContent = '';
    return;
  }
  image.src = entry.picture.url;
  image.alt = `${entry.picture.name} as opened`;
  image.hidden = false;
  showOriginalInfo(entry);
}

function showOriginalInfo(entry) {
  $('original-info').textContent = [entry.picture.name, entry.size, formatBytes(entry.picture.bytes?.length ?? 0)]
    .filter(Boolean).join(', ');
}

// ---------------------------------------------------------------------------------------------
// Preview: on every change, the selected picture through the converter

let previewTimer = 0;
function schedulePreview(delay = 0) {
  clearTimeout(previewTimer);
  previewTimer = setTimeout(runPreview, delay);
}

async function runPreview() {
  const entry = selectedEntry();
  if (!entry || !state.studio) return;
  const serial = ++state.previewSerial;
  state.previewing = true;
  showActivity();
  let result;
  try {
    result = await state.studio.preview(entry.picture, currentOptions());
  } catch (error) {
    if (serial === state.previewSerial) finishPreview(() => failed(messageOf(error)));
    return;
  }
  // A newer change has its own preview under way (or a cancel came): this result is out of date.
  if (serial !== state.previewSerial) return;
  if (result?.stale || result?.cancelled) finishPreview(() => setStatus('idle', 'Cancelled.'));
  else finishPreview(() => showPreview(result));
}

function finishPreview(show) {
  state.previewing = false;
  show();
  showActivity();
}

function showPreview(result) {
  if (result.status !== 0) {
    failed(result.stderr || 'The conversion failed.');
    showOutputs([]);
    return;
  }
  showOutputs(result.outputs ?? []);
  if (result.view) {
    state.view = result.view;
    redraw();
  } else {
    clearCanvas();
    $('result-info').textContent = 'No picture to show for these outputs.';
  }
  // A warning on a successful run is the CLI's too: show it as it is.
  setStatus('idle', result.stderr?.trim() ? result.stderr : `Preview of ${selectedEntry()?.picture.name ?? 'the picture'} ready.`);
}

function failed(message) {
  $('result').classList.add('stale');
  if (state.view) $('result-info').textContent = `${describeView(state.view)} (the last preview: these options fail)`;
  setStatus('error', message);
}

function redraw() {
  const zoom = Number($('zoom').value);
  $('zoom-value').value = `${zoom}×`;
  const canvas = $('result');
  if (!state.view) return;
  canvas.classList.remove('stale');
  const used = drawResult(canvas, state.view, { mode: $('display').value, zoom, grid: $('grid').checked });
  const lowered = used < zoom ? ` (shown at ${used}×: larger would not fit a canvas)` : '';
  $('result-info').textContent = describeView(state.view) + lowered;
}

function clearResult() {
  clearCanvas();
  $('result-info').textContent = '';
  showOutputs([]);
}

function clearCanvas() {
  state.view = null;
  const canvas = $('result');
  canvas.width = 0;
  canvas.height = 0;
  canvas.style.width = '';
}

// ---------------------------------------------------------------------------------------------
// Busy, idle, error

function setStatus(stateName, text) {
  const status = $('status');
  status.dataset.state = stateName;
  status.textContent = text;
}

// While the converter works: busy, a progress bar (a job's fraction done, or just moving for a
// preview) and the cancel button. The bar shows only once a call has taken a moment: a preview of
// a display-sized picture is done within a frame, and a bar blinking at every change would only
// distract.
let barTimer = 0;
function showActivity(progress) {
  const busy = state.previewing || state.jobRunning;
  const bar = $('progress');
  if (!busy) {
    clearTimeout(barTimer);
    barTimer = 0;
    bar.hidden = true;
  } else if (bar.hidden && !barTimer) {
    barTimer = setTimeout(() => {
      barTimer = 0;
      bar.hidden = !(state.previewing || state.jobRunning);
    }, 200);
  }
  $('cancel').disabled = !busy;
  if (busy) {
    if (typeof progress === 'number') bar.value = progress;
    else if (progress === undefined && !state.jobRunning) bar.removeAttribute('value');
    setStatus('busy', state.jobText ?? state.coreText ?? 'Converting…');
  }
}

function cancel() {
  state.cancelled = true;
  state.previewSerial += 1;  // whatever the cancelled preview returns is out of date
  state.studio.cancel();
  state.previewing = false;
  showActivity();
  setStatus('idle', 'Cancelled.');
}

// ---------------------------------------------------------------------------------------------
// Outputs: text, copy, downloads, command line

function wireOutput() {
  $('output-file').addEventListener('change', () => showOutputText(Number($('output-file').value)));
  $('copy-output').addEventListener('click', () => copyText(state.copySource?.() ?? '', $('copy-output')));
  $('copy-command').addEventListener('click', () => copyText($('command').textContent, $('copy-command')));
}

function showOutputs(outputs) {
  for (const url of state.outputUrls) URL.revokeObjectURL(url);
  state.outputs = outputs;
  state.outputUrls = outputs.map((output) => URL.createObjectURL(new Blob([output.bytes])));
  $('downloads').replaceChildren(...outputs.map((output, i) => downloadItem(output, state.outputUrls[i])));
  $('output-file').replaceChildren(...outputs.map((output, i) => new Option(output.name, i)));
  $('output-file').disabled = outputs.length < 2;
  // The data file or header is what a firmware developer came for; the converted BMP is beside it.
  const first = outputs.findIndex((output) => !output.name.endsWith('.bmp'));
  showOutputText(first >= 0 ? first : 0);
}

function downloadItem(output, url) {
  const link = document.createElement('a');
  link.href = url;
  link.download = output.name;
  link.textContent = output.name;
  const item = listItem('');
  item.append(link, ` (${formatBytes(output.bytes.length)})`);
  return item;
}

function showOutputText(index) {
  const output = state.outputs[index];
  $('output-file').value = String(index);
  $('copy-output').disabled = !output;
  state.copySource = () => '';
  if (!output) {
    $('output').textContent = '';
    return;
  }
  const text = textOf(output);
  if (text === null) {
    const dump = `${output.name}: ${output.bytes.length} bytes\n\n${hexDump(output.bytes, HEX_DUMP_BYTES)}`;
    $('output').textContent = dump;
    state.copySource = () => dump;
    return;
  }
  const whole = !output.truncated && text.length <= SHOWN_TEXT_LIMIT;
  $('output').textContent = whole ? text : `${text.slice(0, SHOWN_TEXT_LIMIT)}\n… (${formatBytes(output.bytes.length)} in all: copy or download it for the whole file)`;
  // Copy takes the whole file, decoded only when asked for.
  state.copySource = () => (output.truncated ? new TextDecoder().decode(output.bytes) : text);
}

const TEXT_FILE = /\.(txt|h|c)$/i;
function textOf(output) {
  if (typeof output.text === 'string') return output.text;
  return TEXT_FILE.test(output.name) ? new TextDecoder().decode(output.bytes) : null;
}

// Offset, 16 bytes in hex, then as ASCII: the usual dump, for the binary outputs.
function hexDump(bytes, limit) {
  const lines = [];
  const end = Math.min(bytes.length, limit);
  for (let offset = 0; offset < end; offset += 16) {
    const row = bytes.subarray(offset, Math.min(offset + 16, end));
    const hex = [...row].map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const ascii = [...row].map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${offset.toString(16).padStart(8, '0')}  ${hex.padEnd(47)}  ${ascii}`);
  }
  if (bytes.length > end) lines.push(`… ${bytes.length - end} more bytes`);
  return lines.join('\n');
}

function showCommand(options) {
  const name = selectedEntry()?.picture.name ?? 'picture.png';
  $('command').textContent = commandLine(argsFor(options, [name]));
}

async function copyText(text, button) {
  let copied = false;
  try {
    await navigator.clipboard.writeText(text);
    copied = true;
  } catch {
    copied = copyThroughSelection(text);
  }
  const label = button.textContent;
  button.textContent = copied ? 'Copied' : 'Copy failed';
  setTimeout(() => { button.textContent = label; }, 1500);
}

// Where the clipboard API is refused (a page opened from disk, an older browser).
function copyThroughSelection(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  area.remove();
  return copied;
}

// The full command on the original bytes of each picture, its files saved one by one.
async function downloadFiles(entries) {
  if (entries.length === 0 || !state.studio) return;
  state.jobRunning = true;
  state.cancelled = false;
  showActivity(0);
  let results;
  try {
    results = await state.studio.job(entries.map((e) => e.picture), currentOptions(), {
      onProgress: (done, total, picture) => {
        state.jobText = picture ? `Writing the files of ${picture.name} (${done + 1} of ${total})…` : null;
        showActivity(done / total);
      },
    });
  } catch (error) {
    results = error;
  }
  state.jobRunning = false;
  state.jobText = null;
  showActivity();
  if (state.cancelled) {
    setStatus('idle', 'Cancelled.');
  } else if (!Array.isArray(results)) {
    setStatus('error', messageOf(results));
  } else {
    saveResults(results);
  }
}

// Saves every file written; a picture that failed shows the CLI's message, as a batch run does.
function saveResults(results) {
  const files = results.flatMap((r) => r.outputs.map((o) => [o.name, o.bytes]));
  files.forEach(([name, bytes], i) => setTimeout(() => saveFile(name, bytes), i * 150));
  const errors = results.filter((r) => r.status !== 0).map((r) => r.stderr).join('');
  if (errors) setStatus('error', errors);
  else setStatus('idle', `${files.length} file${files.length === 1 ? '' : 's'} saved.`);
}

function saveFile(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes]));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// ---------------------------------------------------------------------------------------------
// Recipe: the chosen display library's section of displays.md

async function loadRecipes() {
  // The self-contained page carries the text in the page itself; a served page fetches it.
  let text = document.getElementById('tarnwick-displays-md')?.textContent ?? '';
  if (!text) {
    try {
      const response = await fetch('displays.md');
      if (response.ok) text = await response.text();
    } catch {
      text = '';
    }
  }
  state.sections = splitSections(text);
  try {
    state.marked = (await import('./vendor/marked.esm.js')).marked;
  } catch {
    state.marked = null;  // the sections show as plain text
  }
  showRecipe(currentOptions());
}

// [{title, text}] for every '## ' heading; the text before the first one is the introduction.
function splitSections(markdown) {
  const parts = markdown.split(/^(?=## )/m);
  return parts.map((part) => {
    const firstLine = part.split('\n', 1)[0];
    return { title: firstLine.startsWith('## ') ? firstLine.slice(3).trim() : '', text: part };
  });
}

// Without a preset, the recipe of the layout and format chosen.
function recipeTitleFor(options) {
  const preset = PRESETS.find((p) => p.id === $('preset').value);
  if (preset?.recipe) return preset.recipe;
  if (options.frames) return 'Animations';
  if (options.format === 'lvgl' || options.format === 'lvgl-bin') return 'LVGL images';
  if (options.format === 'bin') return 'Raw bytes';
  if (options.format === 'hex') return 'From a PNG logo';
  const byLayout = {
    'rows-lsb': 'u8g2: `drawXBM`',
    pages: 'SSD1306 / SH1106',
    rgb565: 'TFT_eSPI: `pushImage`',
    'rgb565-swapped': 'TFT_eSPI: `pushImage`',
    grey4: '4-bit grey OLED',
    grey8: 'Adafruit GFX: `drawRGBBitmap`',
  };
  if (byLayout[options.layout]) return byLayout[options.layout];
  if (options.conversion === '16' && options.palette === 'rgb565') return 'TFT_eSPI: a 4-bit sprite';
  return 'Adafruit GFX: `drawBitmap`';
}

function showRecipe(options) {
  if (!state.sections) return;
  const title = recipeTitleFor(options);
  const box = $('recipe');
  if (box.dataset.title === title && box.childElementCount > 0) return;
  box.dataset.title = title;
  const section = state.sections.find((s) => s.title.startsWith(title));
  if (section) renderSection(section);
  else box.replaceChildren(paragraph('The recipes are not part of this page.'));
}

function renderSection(section) {
  const box = $('recipe');
  if (!state.marked) {
    const pre = document.createElement('pre');
    pre.textContent = section.text;
    box.replaceChildren(pre);
    return;
  }
  // Our own documentation, its headings one level below the panel's.
  box.innerHTML = state.marked.parse(section.text.replace(/^(#{2,5}) /gm, '#$1 '));
  keepLinksInPage(box);
}

function paragraph(text) {
  const element = document.createElement('p');
  element.textContent = text;
  return element;
}

// The page is offline: a link to another section shows that section, a link to another
// document (not shipped with the page) becomes its text.
function keepLinksInPage(box) {
  for (const link of box.querySelectorAll('a[href]')) {
    const href = link.getAttribute('href');
    const section = href.startsWith('#') ? state.sections.find((s) => slug(s.title) === href.slice(1)) : null;
    if (section) {
      link.addEventListener('click', (event) => {
        event.preventDefault();
        box.dataset.title = section.title;
        renderSection(section);
      });
    } else {
      link.replaceWith(...link.childNodes);
    }
  }
}

function slug(title) {
  return title.toLowerCase().replace(/[^a-z0-9 -]/g, '').trim().replace(/ /g, '-');
}

// ---------------------------------------------------------------------------------------------
// Small helpers

function formatBytes(count) {
  if (count < 1024) return `${count} bytes`;
  if (count < 1024 * 1024) return `${(count / 1024).toFixed(1)} KiB`;
  return `${(count / (1024 * 1024)).toFixed(1)} MiB`;
}

function messageOf(error) {
  return error?.message ?? String(error);
}
