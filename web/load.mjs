
// load(): the core, ready; resolves to {run(args, files)} with run as tarnwick-cli: args the
// command line's arguments, files an object of input names to Uint8Arrays. Returns {status,
// stdout, stderr, files}: the texts decoded as UTF-8 (their bytes as stdoutBytes and stderrBytes),
// every output file by its name as a Uint8Array. Beside it, view(bytes, {oneIs, grey}): a picture's
// pixels for a preview (see run.cpp). `options` go to the module (wasmBinary, say).
export async function load(options = {}) {
  const core = await createTarnwick(options);
  const decoder = new TextDecoder();
  return {
    run(args, files = {}) {
      const result = core.runCommandLine(args.map(String), files);
      return {
        status: result.status,
        stdout: decoder.decode(result.stdout),
        stderr: decoder.decode(result.stderr),
        stdoutBytes: result.stdout,
        stderrBytes: result.stderr,
        files: result.files,
      };
    },
    view(bytes, { oneIs = 'stored', grey = 'average' } = {}) {
      return core.viewPicture(bytes, oneIs, grey);
    },
  };
}
