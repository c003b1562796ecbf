// tarnwick-cli itself, for the node tests to hold the core in wasm against.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// Every file under `dir` but the inputs, by its name relative to `dir`.
function filesUnder(dir, inputs, prefix = '') {
  const found = {};
  for (const entry of fs.readdirSync(path.join(dir, prefix), { withFileTypes: true })) {
    const name = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) Object.assign(found, filesUnder(dir, inputs, name));
    else if (!inputs.has(name)) found[name] = fs.readFileSync(path.join(dir, name));
  }
  return found;
}

// tarnwick-cli `cli` run with `args` in a folder of its own holding `inputs` ([name, bytes] each):
// {status, stdout, stderr, files}, files every file it wrote by its name in that folder.
export function runNative(cli, inputs, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-run-'));
  try {
    for (const [name, bytes] of inputs) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), bytes);
    }
    const run = spawnSync(cli, args, { cwd: dir });
    if (run.error) throw run.error;
    return { status: run.status, stdout: run.stdout, stderr: run.stderr, files: filesUnder(dir, new Set(inputs.map(([n]) => n))) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
