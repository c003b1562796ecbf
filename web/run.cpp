// The core's one entry in WebAssembly: tarnwick-cli itself. run(args, files) takes the arguments of
// tarnwick-cli and the input files as bytes by name, runs them through the command line's own
// parser, session and writers (RunProgram) over files in memory, and returns
// {status, stdout, stderr, files}: every output file by its name, as a Uint8Array of its own.
// Beside it, view(bytes, oneIs, grey): a picture's pixels for the page's preview, as the core's
// own rules see them.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/program.h"
#include "codecs/picture_file.h"
#include "export/display_layout.h"
#include "picture/display_rows.h"
#include "picture/grey_level.h"
#include "picture/packed_pixels.h"
#include "session/memory_job_files.h"

namespace {

using emscripten::val;
using namespace tarnwick;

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

template <typename T>
val ArrayOf(const std::vector<T>& values) {
  return val(emscripten::typed_memory_view(values.size(), values.data())).call<val>("slice");
}

// A picture (any file the CLI reads: the page passes the BMPs it wrote) as a display may show it:
// {width, height, bitsPerPixel, rgba (4 bytes a pixel), grey (the grey level of `grey`'s rule, a
// byte a pixel), rgb565 (a value a pixel), bits (1 bpp: each pixel's bit as written under
// --one-is `oneIs`: stored, white or black; else null)}, or {error} with the reader's message.
val View(const val& jsBytes, const std::string& oneIs, const std::string& grey) {
  val result = val::object();
  try {
    const std::string bytes = BytesOf(jsBytes);
    const TBitmap picture = DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const auto width = static_cast<std::size_t>(picture.Width());
    const auto height = static_cast<std::size_t>(picture.Height());
    const GreyRule rule = grey == "luma" ? GreyRule::Luma : GreyRule::Average;
    std::vector<std::uint8_t> rgba(width * height * 4), greys(width * height);
    std::vector<std::uint16_t> rgb565(width * height);
    std::vector<std::uint32_t> row(width);
    for (std::size_t y = 0; y < height; ++y) {
      RenderRowRgb32(picture, static_cast<int>(y), row.data());
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t word = row[x];
        const auto r = static_cast<std::uint8_t>(word >> 16), g = static_cast<std::uint8_t>(word >> 8),
                   b = static_cast<std::uint8_t>(word);
        const std::size_t i = y * width + x;
        rgba[i * 4] = r;
        rgba[i * 4 + 1] = g;
        rgba[i * 4 + 2] = b;
        rgba[i * 4 + 3] = 255;
        greys[i] = static_cast<std::uint8_t>(GreyOf(rule, r, g, b));
        rgb565[i] = exporting::Rgb565(r, g, b);
      }
    }
    result.set("width", static_cast<double>(width));
    result.set("height", static_cast<double>(height));
    result.set("bitsPerPixel", picture.BitsPerPixel());
    result.set("rgba", ArrayOf(rgba));
    result.set("grey", ArrayOf(greys));
    result.set("rgb565", ArrayOf(rgb565));
    if (picture.PixelFormat() == pf1bit) {
      const exporting::OneIs meaning = oneIs == "white"   ? exporting::OneIs::White
                                       : oneIs == "black" ? exporting::OneIs::Black
                                                          : exporting::OneIs::Stored;
      const TBitmap written = exporting::WithOneAs(picture, meaning);
      std::vector<std::uint8_t> bits(width * height);
      for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* line = written.ScanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < width; ++x) bits[y * width + x] = static_cast<std::uint8_t>(PackedPixel(line, x, 1));
      }
      result.set("bits", ArrayOf(bits));
    } else {
      result.set("bits", val::null());
    }
  } catch (const std::exception& error) {
    result = val::object();
    result.set("error", std::string(error.what()));
  }
  return result;
}

}  // namespace

// Named apart from the module's own run (emscripten's start-up); load() gives it as run.
EMSCRIPTEN_BINDINGS(tarnwick) {
  emscripten::function("runCommandLine", &Run);
  emscripten::function("viewPicture", &View);
}
