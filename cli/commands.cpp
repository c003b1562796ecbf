#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "cli/output_guard.h"
#include "codecs/bmp_io.h"
#include "codecs/picture_file.h"
#include "codecs/picture_probe.h"
#include "codecs/pixel_rows.h"
#include "export/c_header.h"
#include "export/display_layout.h"
#include "export/hex_parse.h"
#include "session/frames.h"
#include "session/job_files.h"
#include "session/job_plan.h"
#include "session/session.h"

namespace tarnwick::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStandardOutputName = "standard output";
constexpr const char* kHexFileDoesNotExist = "The hex data file does not exist.";
constexpr const char* kIsADirectory = "Is a directory";

// One picture or output that failed: reported with the file it concerns. An output the command
// line asks for that the picture cannot have (a layout it does not fit) is a usage error: status 2.
struct Failure {
  std::string file;
  std::string message;
  int status = 1;
};

std::string PaletteWords(const PictureProbe& picture) {
  const std::size_t n = picture.palette.size();
  if (n == 0) return "no palette";
  return std::to_string(n) + (n == 1 ? " palette entry" : " palette entries");
}

// A folder given as an input or an output file is refused with that reason, before anything is
// read or written.
void RefuseFolder(JobFiles& files, const std::string& file) {
  if (files.KindOf(file) == JobFiles::Kind::Folder) throw Failure{file, kIsADirectory};
}

// For a 1 bpp picture, the colours of its two indices and which one a 1 bit counts as with
// --one-is: ", index 0 = #000000 (black), index 1 = #FFFFFF (white)". Empty for other pictures.
std::string OneBitWords(const PictureProbe& picture) {
  if (picture.pixelFormat != pf1bit) return {};
  const exporting::OneBitColours colours =
      exporting::OneBitColoursOf(picture.palette.empty() ? nullptr : &picture.palette);
  const auto hex = [](const tagPALETTEENTRY& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.peRed, c.peGreen, c.peBlue);
    return std::string(text);
  };
  return ", index 0 = " + hex(colours.zero) + (colours.oneIsWhite ? " (black)" : " (white)") + ", index 1 = " +
         hex(colours.one) + (colours.oneIsWhite ? " (white)" : " (black)");
}

// "24 bits per pixel"; for a picture that cannot be converted, its bits and "(not supported)".
std::string FormatWords(const PictureProbe& picture) {
  if (IsSupportedFormat(picture.pixelFormat) || picture.width == 0 || picture.height == 0)
    return PixelFormatWords(picture.pixelFormat);
  const int bits = picture.bitsPerPixel;
  return std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per pixel (not supported)";
}

// How many pictures can be done side by side: as many as asked, or one where the platform has no
// threads (WebAssembly without them), which is the same run with one job.
unsigned JobsPossible(unsigned asked) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)asked;
  return 1;
#else
  return asked;
#endif
}

class Runner;

// A save command's questions, answered from the command line: the output it names (standard output
// for "-"). Nothing is asked: an existing file is refused or replaced by the guard's rules before
// the session could ask: every output was checked before the picture was read.
class ArgumentChoices final : public TSaveChoices {
 public:
  ArgumentChoices(Runner& runner, std::string target) : runner_(runner), target_(std::move(target)) {}
  std::optional<SaveTarget> ChooseTarget() override;
  bool MayReplace(const std::filesystem::path&) override { return true; }

 private:
  Runner& runner_;
  std::string target_;
};

class Runner {
 public:
  Runner(const Invocation& inv, std::FILE* out, std::FILE* err, std::shared_ptr<JobFiles> files)
      : inv_(inv), out_(out), err_(err), files_(std::move(files)), guard_(*files_, inv.inputs, inv.force) {}
  // A job's runner: the same command line, files and guard, its own messages.
  explicit Runner(const Runner& parent)
      : inv_(parent.inv_), out_(parent.out_), err_(parent.err_), files_(parent.files_), guard_(parent.guard_) {}

  int Run() {
    if (inv_.outDir) {
      // --out-dir: a folder that exists, or one created now with its parents.
      if (const std::optional<std::string> problem = files_->PrepareFolder(*inv_.outDir)) {
        Report({*inv_.outDir, *problem});
        return 1;
      }
    }
    const unsigned jobs = std::min<std::size_t>(JobsPossible(JobsAsked()), inv_.inputs.size());
    // Pictures whose files are apart also share the flushes of their files to disk, which one at a
    // time would dominate a batch that replaces its outputs.
    int status = jobs > 1 && OutputsApart() ? RunJobs(jobs) : RunInOrder();
    if ((std::fflush(out_) != 0 || std::ferror(out_)) && !standardOutputFailed_) {
      Report({kStandardOutputName, std::strerror(errno)});
      status = std::max(status, 1);
    }
    return status;
  }

  // The target the session writes for an output.
  SaveTarget Target(const std::string& target) {
    if (target == kStandardOutput) {
      // What was printed before goes out first.
      if (std::fflush(out_) != 0) throw std::runtime_error(std::strerror(errno));
      return SaveTarget::Descriptor(::fileno(out_), kStandardOutputName);
    }
    SaveTarget chosen = SaveTarget::Path(target);
    chosen.bmpNameRule = false;  // names are used as given
    chosen.group = group_;
    return chosen;
  }

 private:
  int RunInOrder() {
    int status = 0;
    for (const std::string& input : inv_.inputs) status = std::max(status, RunOne(input));
    return status;
  }

  // One picture: its command, with a failure reported. Returns its exit status.
  int RunOne(const std::string& input) {
    try {
      CheckOutputs(OutputsOf(input));
      switch (inv_.command) {
        case Command::Info: Info(input); break;
        case Command::Hex: Hex(input); break;
        case Command::Convert: Convert(input); break;
        case Command::Unhex: Unhex(input); break;
      }
    } catch (const Failure& f) {
      Report(f);
      return f.status;
    }
    return 0;
  }

  unsigned JobsAsked() const {
    if (inv_.jobs) return *inv_.jobs;
    return std::max(1u, std::thread::hardware_concurrency());
  }

  // Pictures may be done side by side only when no picture's outcome can depend on another's: no
  // two of them write the same file (by name, or as names of one existing file), none writes a
  // file another reads, and nothing goes to standard output, whose order is the input order. Then
  // every picture meets the files as it would one at a time. `info` prints on standard output.
  bool OutputsApart() const {
    if (inv_.command == Command::Info || !inv_.outDir) return false;
    std::set<fs::path> names;
    std::set<FileId> files;
    const auto apart = [&](const fs::path& file) {
      std::error_code error;
      const fs::path name = fs::absolute(file, error).lexically_normal();
      if (error || !names.insert(name).second) return false;
      const std::optional<FileId> id = files_->IdentityOf(name);
      return !id || files.insert(*id).second;
    };
    for (const std::string& input : inv_.inputs) {
      if (!apart(input)) return false;
    }
    for (const std::string& input : inv_.inputs) {
      if (inv_.command == Command::Unhex) {
        if (!apart(DerivedName(input, ".bmp"))) return false;
        continue;
      }
      const std::string hex = DerivedName(input, HexExtension());
      if (!apart(hex)) return false;
      if (const std::optional<std::string> definitions = SplitSource(hex); definitions && !apart(*definitions))
        return false;
      if (inv_.command == Command::Convert && !apart(DerivedName(input, ".bmp"))) return false;
    }
    return true;
  }

  // The pictures on `jobs` threads, each with a runner of its own. Every picture's messages are
  // held until those of the pictures before it are out, so that they read as one at a time. Its
  // files are written, but put in place only with those of the other pictures done by then: their
  // flushes to disk overlap instead of following one another (CommitGroup).
  int RunJobs(unsigned jobs) {
    struct Done {
      std::string messages;
      int status = 0;
      std::exception_ptr error;  // what would have ended a run one picture at a time
      std::unique_ptr<JobOutputGroup> files;
      bool ready = false;
    };
    // Files waiting to be put in place hold a descriptor each: the threads stay at most this many
    // pictures ahead of the ones whose files are in place.
    constexpr std::size_t kMostAhead = 64;
    const std::size_t count = inv_.inputs.size();
    std::vector<Done> done(count);
    std::mutex mutex;
    std::condition_variable readyOne;
    std::condition_variable placed;
    std::size_t inPlace = 0;  // pictures before this one are reported
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
      Runner runner(*this);  // the inputs are known to the guard already
      for (std::size_t i; !stop && (i = next++) < count;) {
        {
          std::unique_lock lock(mutex);
          placed.wait(lock, [&] { return i < inPlace + kMostAhead || stop; });
        }
        Done result;
        result.files = files_->NewGroup();
        runner.messages_ = &result.messages;
        runner.group_ = result.files.get();
        try {
          result.status = runner.RunOne(inv_.inputs[i]);
        } catch (...) {
          result.error = std::current_exception();
          stop = true;
        }
        const std::lock_guard lock(mutex);
        result.ready = true;
        done[i] = std::move(result);
        readyOne.notify_all();
      }
    };
    std::vector<std::thread> threads;
    const auto join = [&] {
      {
        const std::lock_guard lock(mutex);
        stop = true;
      }
      placed.notify_all();
      for (std::thread& thread : threads) thread.join();
      threads.clear();
    };
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);

    int status = 0;
    try {
      for (std::size_t i = 0; i < count;) {
        // Every picture ready in order from this one: their files go in place together.
        std::size_t end = i;
        {
          std::unique_lock lock(mutex);
          // Every picture before one that ended the run was taken before it, so each one waited for comes.
          readyOne.wait(lock, [&] { return done[i].ready; });
          while (end < count && done[end].ready && !done[end].error) ++end;
        }
        std::vector<JobOutputGroup*> groups;
        for (std::size_t k = i; k < end; ++k) groups.push_back(done[k].files.get());
        files_->CommitAll(groups);
        for (; i < end; ++i) {
          Done& result = done[i];
          messages_ = &result.messages;
          for (const JobOutputGroup::Failure& failure : result.files->Failures()) {
            std::string text;
            try {
              std::rethrow_exception(failure.error);
            } catch (...) {
              text = CurrentErrorText();
            }
            Report({failure.name, text});
            result.status = std::max(result.status, 1);
          }
          messages_ = nullptr;
          std::fputs(result.messages.c_str(), err_);
          status = std::max(status, result.status);
          result = Done{};
        }
        if (i < count && done[i].error) {
          const std::exception_ptr error = done[i].error;
          std::fputs(done[i].messages.c_str(), err_);
          join();  // the pictures already under way finish, no new one starts
          // Their files take their places, as they would have one picture at a time.
          std::vector<JobOutputGroup*> rest;
          for (std::size_t k = i + 1; k < count; ++k) {
            if (done[k].ready) rest.push_back(done[k].files.get());
          }
          files_->CommitAll(rest);
          std::rethrow_exception(error);
        }
        {
          const std::lock_guard lock(mutex);
          inPlace = i;
        }
        placed.notify_all();
      }
    } catch (...) {
      join();
      throw;
    }
    join();
    return status;
  }

  // A fresh session for each picture, its file open and its headers read (TSession::Open):
  // nothing carries over from one picture to the next. Transparent pixels are laid over
  // --background. A folder is refused for that, as the guard found it.
  TSession OpenPicture(const std::string& input) const {
    if (guard_.IsFolder(input)) throw Failure{input, kIsADirectory};
    TSession session(files_);
    Expect(session.Open(input, ReadOptions()), input);
    return session;
  }

  // Transparent pixels are laid over --background.
  PictureReadOptions ReadOptions() const {
    PictureReadOptions options;
    const RgbColour& background = inv_.fit.background;
    options.background = {background.red, background.green, background.blue, 0};
    return options;
  }

  // The plan of the picture's job, from its headers: what the command line asks that this picture
  // cannot have is a usage error (status 2) found before any pixel is read, the batch goes on; a
  // picture whose pixel data ends early is refused (its missing pixels would go out as 0).
  JobPlan Plan(const TSession& session, const std::string& input) const { return Plan(session.Probed(), input); }

  JobPlan Plan(const PictureProbe& probe, const std::string& input) const {
    JobRequest request;
    request.fit = inv_.fit;
    if (inv_.command == Command::Convert) request.conversion = inv_.conversion;
    if (HexTarget(input)) request.hex = HexOutputOf(input);
    request.oneIs = inv_.oneIs;
    try {
      return PlanJob(probe, request);
    } catch (const EJobRefused& e) {
      throw Failure{input, e.what(), e.Usage() ? 2 : 1};
    } catch (...) {
      throw Failure{input, CurrentErrorText()};
    }
  }

  // The picture of the open file loaded and fitted: --crop, --rotate, --flip, --resize.
  static void LoadFitted(TSession& session, const std::string& input, const FitSteps& fit) {
    Expect(session.LoadOpened(), input);
    if (fit.Empty()) return;
    const Outcome outcome = session.FitOriginal(fit);
    if (outcome.kind == Outcome::Kind::Refused) throw Failure{input, outcome.text, 2};
    Expect(outcome, input);
  }

  // The plan found every usage error from the headers; a picture that came out otherwise would
  // be written unchecked.
  static void AssertPlanned(const JobPlan& plan, const TBitmap& written) {
    if (plan.written && written.PixelFormat() != *plan.written)
      throw std::logic_error("the picture written is not in the format its plan checked");
  }

  // Throws a Failure naming `file` unless the outcome is a success.
  static void Expect(const Outcome& outcome, const std::string& file) {
    if (!outcome.ok()) throw Failure{file, outcome.text};
  }

  // The picture's line, from its file's headers alone (the pixels are never decoded); a picture
  // whose pixel data ends early gets its line, then the refusal.
  void Info(const std::string& input) {
    const TSession session = OpenPicture(input);
    const PictureProbe& picture = session.Probed();
    const std::string line = input + ": " + PictureFileFormatName(picture.format) + ", " + std::to_string(picture.width) +
                             "x" + std::to_string(picture.height) + ", " + FormatWords(picture) + ", " +
                             PaletteWords(picture) + OneBitWords(picture) + "\n";
    WriteStandardOutput(line.data(), line.size());
    if (std::optional<std::string> shortfall = session.ProbedPixelDataShortfall()) throw Failure{input, std::move(*shortfall)};
  }

  void Hex(const std::string& input) {
    if (inv_.allFrames) return HexFrames(input);
    TSession session = OpenPicture(input);
    const JobPlan plan = Plan(session, input);
    // Rows read from the file as they are written are never held whole.
    std::optional<PixelRows> rows;
    if (plan.rowsFromFile) rows = session.OpenedRows();
    if (!rows) {
      LoadFitted(session, input, inv_.fit);
      AssertPlanned(plan, session.Original());
    }
    const std::string target = inv_.outDir ? DerivedName(input, HexExtension()) : *inv_.hexOutput;
    const std::optional<std::string> definitions = SplitSource(target);
    ArgumentChoices choices(*this, target);
    const HexOutput output = HexOutputOf(input);
    Save(rows ? session.SaveRowsHex(*rows, Source(input), choices, output)
              : session.SaveOriginalHex(Source(input), choices, output),
         input, target);
    if (definitions) guard_.Written(*definitions);
  }

  void Convert(const std::string& input) {
    if (inv_.allFrames) return ConvertFrames(input);
    TSession session = OpenPicture(input);
    const JobPlan plan = Plan(session, input);
    if (plan.rowsFromFile) {
      Expect(session.ConvertOpenedRows(*inv_.conversion, inv_.conversionOptions), input);
    } else {
      LoadFitted(session, input, inv_.fit);
      Expect(session.Convert(*inv_.conversion, inv_.conversionOptions), input);
    }
    AssertPlanned(plan, session.Converted());

    const std::optional<std::string> hexTarget = HexTarget(input);
    const std::optional<std::string> bmpTarget = BmpTarget(input);
    const std::optional<std::string> definitions = hexTarget ? SplitSource(*hexTarget) : std::nullopt;
    if (hexTarget) {
      ArgumentChoices choices(*this, *hexTarget);
      Save(session.SaveConvertedHex(Source(input), choices, HexOutputOf(input)), input, *hexTarget);
      if (definitions) guard_.Written(*definitions);
    }
    if (bmpTarget) {
      ArgumentChoices choices(*this, *bmpTarget);
      Save(session.SaveConvertedBmp(choices, inv_.oneIs), input, *bmpTarget);
    }
  }

  // --frames all: every frame of the picture loaded, the job planned as for one picture from the
  // frames' size and format (all frames have the first's), then fitted.
  TFrames LoadFittedFrames(const std::string& input) const {
    RefuseFolder(*files_, input);
    TFrames frames(files_);
    Expect(frames.Load(input, ReadOptions()), input);
    if (std::optional<std::string> shortfall = frames.PixelDataShortfall()) throw Failure{input, std::move(*shortfall)};
    const TBitmap& first = frames.Original().front();
    PictureProbe probe;
    probe.width = first.Width();
    probe.height = first.Height();
    probe.pixelFormat = first.PixelFormat();
    probe.bitsPerPixel = first.BitsPerPixel();
    if (first.Palette() != nullptr) probe.palette = *first.Palette();
    Plan(probe, input);
    if (inv_.fit.Empty()) return frames;
    const Outcome outcome = frames.Fit(inv_.fit);
    if (outcome.kind == Outcome::Kind::Refused) throw Failure{input, outcome.text, 2};
    Expect(outcome, input);
    return frames;
  }

  // hex --frames all: the frames as one C header or binary file.
  void HexFrames(const std::string& input) {
    TFrames frames = LoadFittedFrames(input);
    const std::string target = inv_.outDir ? DerivedName(input, HexExtension()) : *inv_.hexOutput;
    const std::optional<std::string> definitions = SplitSource(target);
    ArgumentChoices choices(*this, target);
    Save(frames.SaveHex(false, Source(input), choices, HexOutputOf(input)), input, target);
    if (definitions) guard_.Written(*definitions);
  }

  // convert --frames all: the converted frames as one C header or binary file, and one BMP a
  // frame, every BMP checked by the guard before anything is written.
  void ConvertFrames(const std::string& input) {
    TFrames frames = LoadFittedFrames(input);
    Expect(frames.Convert(*inv_.conversion, inv_.conversionOptions), input);
    const std::optional<std::string> hexTarget = HexTarget(input);
    const std::optional<std::string> bmpTarget = BmpTarget(input);
    std::vector<std::string> bmps;
    if (bmpTarget) bmps = FrameNames(*bmpTarget, frames.Converted().size());
    for (const std::string& bmp : bmps) Check(bmp);
    if (hexTarget) {
      const std::optional<std::string> definitions = SplitSource(*hexTarget);
      ArgumentChoices choices(*this, *hexTarget);
      Save(frames.SaveHex(true, Source(input), choices, HexOutputOf(input)), input, *hexTarget);
      if (definitions) guard_.Written(*definitions);
    }
    for (std::size_t i = 0; i < bmps.size(); ++i) {
      ArgumentChoices choices(*this, bmps[i]);
      Save(frames.SaveConvertedBmp(i, choices, inv_.oneIs), input, bmps[i]);
    }
  }

  // The files of `count` frames named after `file`: DIR/NAME_000.EXT, DIR/NAME_001.EXT, ..., with
  // more digits when 3 are too few.
  static std::vector<std::string> FrameNames(const std::string& file, std::size_t count) {
    const fs::path path(file);
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(count - 1).size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      std::string number = std::to_string(i);
      number.insert(0, digits - number.size(), '0');
      fs::path name = path.stem();
      name += "_" + number;
      name += path.extension();
      names.push_back((path.parent_path() / name).string());
    }
    return names;
  }

  // A refusal concerns the picture; a failed write concerns the output.
  void Save(const Outcome& outcome, const std::string& input, const std::string& target) {
    if (outcome.kind == Outcome::Kind::Refused) throw Failure{input, outcome.text};
    if (outcome.kind == Outcome::Kind::Failed) {
      if (target == kStandardOutput) standardOutputFailed_ = true;
      throw Failure{target == kStandardOutput ? kStandardOutputName : target, outcome.text};
    }
    if (target != kStandardOutput) guard_.Written(target);
  }

  // The picture a hex data file describes, as a BMP file. Nothing is written for a file that
  // cannot be read back; its error names the line.
  void Unhex(const std::string& input) {
    if (guard_.IsFolder(input)) throw Failure{input, kIsADirectory};
    if (const JobFiles::Kind kind = files_->KindOf(input); kind != JobFiles::Kind::File && kind != JobFiles::Kind::Stream)
      throw Failure{input, kHexFileDoesNotExist};
    exporting::HexData data;
    try {
      data = files_->ReadHex(input);
    } catch (const exporting::EHexFileError& e) {
      throw Failure{input, e.what()};
    } catch (...) {
      throw Failure{input, CurrentErrorText()};
    }
    const std::string target = inv_.outDir ? DerivedName(input, ".bmp") : *inv_.bmpOutput;
    Outcome written{Outcome::Kind::Done, {}};
    try {
      const SaveTarget chosen = Target(target);
      std::unique_ptr<ByteSink> out = files_->OpenOutput(chosen);
      WriteBmp(*out, data.picture);
      files_->Commit(chosen, std::move(out));
    } catch (...) {
      written = {Outcome::Kind::Failed, CurrentErrorText()};
    }
    Save(written, input, target);
  }

  std::string Source(const std::string& input) const { return inv_.source.value_or(input); }

  const char* HexExtension() const {
    switch (inv_.hexFormat) {
      case HexFormat::C: return ".h";
      case HexFormat::Bin: return ".bin";
      case HexFormat::Lvgl: return ".c";
      case HexFormat::LvglBin: return ".bin";
      case HexFormat::Hex: break;
    }
    return ".txt";
  }

  // --format c: the hex saves write C headers, named by --name or the picture's file name;
  // --format bin: the raw bytes; either in the layout asked for.
  HexOutput HexOutputOf(const std::string& input) const {
    HexOutput output;
    switch (inv_.hexFormat) {
      case HexFormat::Hex: output.format = HexOutput::Format::HexFile; break;
      case HexFormat::C:
        output.format = HexOutput::Format::CHeader;
        output.cName = inv_.cName.value_or(exporting::CIdentifierOf(input));
        break;
      case HexFormat::Bin: output.format = HexOutput::Format::Binary; break;
      case HexFormat::Lvgl:
        output.format = HexOutput::Format::LvglC;
        output.cName = inv_.cName.value_or(exporting::CIdentifierOf(input));
        break;
      case HexFormat::LvglBin: output.format = HexOutput::Format::LvglBinary; break;
    }
    output.lvgl = inv_.lvgl.value_or(exporting::LvglVersion::V9);
    output.layout = inv_.layout;
    output.oneIs = inv_.oneIs;
    output.padding = inv_.padding;
    output.grey = inv_.layoutGrey;
    output.paletteRgb565 = inv_.paletteRgb565;
    output.progmem = inv_.progmem;
    output.split = inv_.split;
    return output;
  }

  // --split: the .c file written beside the header, which the guard checks too.
  std::optional<std::string> SplitSource(const std::string& header) const {
    if (!inv_.split || header == kStandardOutput) return std::nullopt;
    const std::optional<std::filesystem::path> source = SplitSourcePath(SaveTarget::Path(header));
    if (!source) return std::nullopt;  // the session refuses the name
    return source->string();
  }

  // DIR/NAME.ext, NAME the input's file name without its last extension.
  std::string DerivedName(const std::string& input, const char* extension) const {
    fs::path name = fs::path(input).filename().stem();
    name += extension;
    return (fs::path(*inv_.outDir) / name).string();
  }

  // The hex output of a picture (-o, --hex or in --out-dir), if the command writes one.
  std::optional<std::string> HexTarget(const std::string& input) const {
    if (inv_.command != Command::Hex && inv_.command != Command::Convert) return std::nullopt;
    if (inv_.outDir) return DerivedName(input, HexExtension());
    return inv_.hexOutput;
  }

  // The BMP output of a picture (--bmp, unhex's -o, or in --out-dir), if the command writes one.
  std::optional<std::string> BmpTarget(const std::string& input) const {
    if (inv_.command != Command::Convert && inv_.command != Command::Unhex) return std::nullopt;
    if (inv_.outDir) return DerivedName(input, ".bmp");
    return inv_.bmpOutput;
  }

  // One file a picture's command writes, and what the command line calls it.
  struct PlannedOutput {
    std::string file;
    std::string role;
  };

  // Every file the picture's command writes, in the order it writes them.
  std::vector<PlannedOutput> OutputsOf(const std::string& input) const {
    std::vector<PlannedOutput> outputs;
    const bool hexCommand = inv_.command == Command::Hex;
    if (const std::optional<std::string> hex = HexTarget(input)) {
      outputs.push_back({*hex, inv_.outDir ? "the hex output" : hexCommand ? "-o" : "--hex"});
      if (const std::optional<std::string> definitions = SplitSource(*hex))
        outputs.push_back({*definitions, "the .c file of --split"});
    }
    // --frames all: the BMPs' names are known once the frames are counted (ConvertFrames).
    if (const std::optional<std::string> bmp = BmpTarget(input); bmp && !inv_.allFrames) {
      outputs.push_back({*bmp, inv_.outDir ? "the BMP output" : inv_.command == Command::Unhex ? "-o" : "--bmp"});
    }
    return outputs;
  }

  // The outputs are checked before the picture is read, so that no work is spent on a picture
  // whose files may not be written, and a refused output leaves the others unwritten. Two outputs
  // that are one file (by two spellings, a link, or the .c file of --split) are a usage error.
  void CheckOutputs(const std::vector<PlannedOutput>& outputs) const {
    std::vector<OutputFile> files;
    for (const PlannedOutput& output : outputs) {
      OutputFile file = output.file == kStandardOutput ? StandardOutputFile() : files_->OutputFileOf(output.file);
      for (std::size_t j = 0; j < files.size(); ++j) {
        if (files[j] == file) {
          const PlannedOutput& other = outputs[j];
          throw Failure{output.file,
                        output.role + " " + output.file + " is the same file as " + other.role + " " + other.file +
                            "; each output needs a file of its own",
                        2};
        }
      }
      files.push_back(std::move(file));
    }
    for (const PlannedOutput& output : outputs) Check(output.file);
  }

  OutputFile StandardOutputFile() const {
    struct stat st {};
    if (::fstat(::fileno(out_), &st) != 0) return {std::nullopt, kStandardOutput};
    return {FileId{st.st_dev, st.st_ino}, {}};
  }

  // Throws a Failure naming the output when it may not be written.
  void Check(const std::string& target) const {
    if (target == kStandardOutput) return;
    RefuseFolder(*files_, target);
    try {
      guard_.Check(target);
    } catch (const OutputRefused& e) {
      throw Failure{target, e.what()};
    }
  }

  void WriteStandardOutput(const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, out_) != size) {
      standardOutputFailed_ = true;
      throw Failure{kStandardOutputName, std::strerror(errno)};
    }
  }

  void Report(const Failure& f) {
    const std::string line = "tarnwick-cli: " + f.file + ": " + f.message + "\n";
    if (messages_) {
      *messages_ += line;
    } else {
      std::fputs(line.c_str(), err_);
    }
  }

  const Invocation& inv_;
  std::FILE* out_;
  std::FILE* err_;
  std::shared_ptr<JobFiles> files_;
  OutputGuard guard_;
  bool standardOutputFailed_ = false;  // reported once
  std::string* messages_ = nullptr;    // a job's messages, held for their turn; null: straight to err_
  JobOutputGroup* group_ = nullptr;    // a job's files, put in place with the batch's; null: at once
};

std::optional<SaveTarget> ArgumentChoices::ChooseTarget() { return runner_.Target(target_); }

}  // namespace

int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err, std::shared_ptr<JobFiles> files) {
  return Runner(invocation, out, err, std::move(files)).Run();
}

}  // namespace tarnwick::cli
