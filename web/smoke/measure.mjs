// The wasm core's time against tarnwick-cli's for the sixteen colours and the hex data file of a
// 4000 x 3000 picture (24 bpp BMP, smooth colours and noise, as a photo has), the best of a few
// runs; the outputs are compared too. Usage: node measure.mjs TARNWICK_CLI SMOKE_JS [RUNS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { bmp24, loadSmoke } from './smoke.mjs';

const [cliGiven, smokeJs, runsText] = process.argv.slice(2);
const cli = path.resolve(cliGiven); // it runs in the picture's folder
const runs = Number(runsText ?? 3);
const smoke = await loadSmoke(smokeJs);

let noise = 12345;
const random = () => {
  noise = (Math.imul(noise, 1103515245) + 12345) >>> 0;
  return noise >>> 24;
};
const picture = bmp24(4000, 3000, (x, y) => [
  (Math.round(127 + 120 * Math.sin(x / 300) * Math.cos(y / 200)) + (random() & 15)) & 255,
  (Math.round(127 + 120 * Math.cos((x + y) / 500)) + (random() & 15)) & 255,
  ((x * 255) / 4000 + (random() & 15)) & 255,
]);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-web-'));
try {
  fs.writeFileSync(path.join(dir, 'photo.bmp'), picture);
  const best = (run) => {
    let fastest = Infinity;
    let result;
    for (let i = 0; i < runs; ++i) {
      const start = process.hrtime.bigint();
      result = run();
      fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
    }
    return [fastest, result];
  };
  const [wasmMs, wasm] = best(() => smoke.run(picture, 'photo.bmp', '16', 1));
  // The native output is checked once from a file; the timed runs write to standard output, sent
  // to /dev/null, so that neither side's time holds a disk write.
  const reference = spawnSync(cli, ['convert', '--16', 'photo.bmp', '--hex', 'out.txt'], { cwd: dir, encoding: 'utf8' });
  if (reference.error) throw reference.error;
  if (reference.status !== 0) throw new Error(reference.stderr);
  const nativeHex = fs.readFileSync(path.join(dir, 'out.txt'));
  if (wasm.error || !wasm.hex.equals(nativeHex)) throw new Error('the wasm and native hex data files differ');
  const devNull = fs.openSync('/dev/null', 'w');
  const native = (prefix) =>
    best(() => {
      const args = [...prefix, cli, 'convert', '--16', 'photo.bmp', '--hex', '-'];
      const run = spawnSync(args[0], args.slice(1), { cwd: dir, stdio: ['ignore', devNull, 'pipe'] });
      if (run.error) throw run.error;
      if (run.status !== 0) throw new Error(String(run.stderr));
    });
  const [nativeMs] = native([]);
  const hasTaskset = spawnSync('taskset', ['-c', '0', 'true']).status === 0;
  const [oneCoreMs] = hasTaskset ? native(['taskset', '-c', '0']) : [NaN];
  console.log(`4000 x 3000, sixteen colours and the hex data file (${nativeHex.length} bytes), best of ${runs}:`);
  console.log(`  wasm (node ${process.versions.node}, one thread, from the bytes in memory): ${wasmMs.toFixed(0)} ms`);
  console.log(`  tarnwick-cli (from the file, ${os.cpus().length} cores, to /dev/null): ${nativeMs.toFixed(0)} ms`);
  if (hasTaskset) console.log(`  tarnwick-cli on one core: ${oneCoreMs.toFixed(0)} ms`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
