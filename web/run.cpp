// The core's one entry in WebAssembly: tarnwick-cli itself. run(args, files) takes the arguments of
// tarnwick-cli and the input files as bytes by name, runs them through the command line's own
// parser, session and writers (RunProgram) over files in memory, and returns
// {status, stdout, stderr, files}: every output file by its name, as a Uint8Array of its own.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/program.h"
#include "session/memory_job_files.h"

namespace {

using emscripten::val;

// A JS typed array's bytes copied into the wasm memory.
std::string BytesOf(const val& array) {
  const std::size_t size = array["length"].as<std::size_t>();
  std::string bytes(size, '\0');
  if (size > 0) {
    val(emscripten::typed_memory_view(size, reinterpret_cast<unsigned char*>(bytes.data()))).call<void>("set", array);
  }
  return bytes;
}

// A copy of `bytes` in a Uint8Array of JS's own, which stays valid when the wasm memory grows.
val ArrayOf(const std::string& bytes) {
  return val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())))
      .call<val>("slice");
}

// What was written to a temporary stream, from its start.
std::string ReadBack(std::FILE* stream) {
  std::string text;
  std::fflush(stream);
  std::rewind(stream);
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) text.append(block, n);
  return text;
}

// The texts go to streams of emscripten's memory file system: tarnwick-cli writes its outputs on
// standard output through the stream's descriptor, after flushing what it printed before.
val Run(const val& jsArgs, const val& jsFiles) {
  const std::vector<std::string> args = emscripten::vecFromJSArray<std::string>(jsArgs);
  auto files = std::make_shared<tarnwick::MemoryJobFiles>();
  if (!jsFiles.isUndefined() && !jsFiles.isNull()) {
    const val names = val::global("Object").call<val>("keys", jsFiles);
    const std::size_t count = names["length"].as<std::size_t>();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = names[i].as<std::string>();
      files->AddInput(name, BytesOf(jsFiles[name]));
    }
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  val result = val::object();
  if (!out || !err) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    result.set("status", 1);
    result.set("stdout", ArrayOf({}));
    result.set("stderr", ArrayOf("tarnwick-cli: no memory for the texts\n"));
    result.set("files", val::object());
    return result;
  }
  const int status = tarnwick::cli::RunProgram(args, out, err, files);
  result.set("status", status);
  result.set("stdout", ArrayOf(ReadBack(out)));
  result.set("stderr", ArrayOf(ReadBack(err)));
  std::fclose(out);
  std::fclose(err);
  val outputs = val::object();
  for (const auto& [name, bytes] : files->Outputs()) outputs.set(name, ArrayOf(bytes));
  result.set("files", outputs);
  return result;
}

}  // namespace

// Named apart from the module's own run (emscripten's start-up); load() gives it as run.
EMSCRIPTEN_BINDINGS(tarnwick) { emscripten::function("runCommandLine", &Run); }
