// The JPEG reader, over libjpeg-turbo's libjpeg API: the header first (size and the decoder's own
// memory checked before anything large is allocated), then the rows straight into the bitmap in
// its blue-green-red order (JCS_EXT_BGR); CMYK and YCCK through one row buffer.
//
// A multi-scan (progressive) file costs a pass over the blocks of every scan, however little data
// the scan holds: its scans may together go over the picture's blocks kJpegFreePasses times, and
// beyond that once for each bit of the file read up to the scan, so that the work stays in step
// with what the file holds. The progress monitor counts the blocks as each scan begins and stops
// the file before the scan that goes past.
//
// libjpeg reports errors through a callback that must not return. It jumps back (longjmp) to the
// setjmp of RunGuarded; the code between the two (the Guarded steps, the source callbacks) holds
// no object with a destructor, so no destructor is skipped. Exceptions never cross libjpeg: a
// failing read is kept and thrown again once libjpeg has returned.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "codecs/picture_decode.h"
#include "codecs/picture_probe.h"
#include "codecs/picture_file.h"

namespace tarnwick::picture {

namespace {

constexpr const char* kJpeg = "JPEG";

// The decoder's own allocations besides the coefficients of a multi-scan file (which are counted
// with the picture's rows): tables and a few rows of samples.
constexpr long kDecoderOverhead = 64L << 20;

// Why libjpeg stopped, when it was not libjpeg's own error.
enum class Stop { LibraryError, FileEnded, ReadFailed, TooManyScans, ScansPastTheData };

struct ErrorManager {
  jpeg_error_mgr pub;  // first: libjpeg's pointer to it is a pointer to this
  std::jmp_buf jump;
  Stop stop = Stop::LibraryError;
  char message[JMSG_LENGTH_MAX] = {};
};

struct Source {
  jpeg_source_mgr pub;  // first, as above
  SequentialReader* reader;
  std::exception_ptr* failure;
  std::uint64_t handedOut = 0;  // bytes given to libjpeg so far
};

// What the scans of the file have cost so far, against what they may.
struct ScanWork {
  std::uint64_t pictureBlocks = 0;  // of every component, as the coefficients hold them
  std::uint64_t blocksScanned = 0;  // by the scans begun so far, the current one included
  int countedScan = 0;              // the last scan whose blocks are counted
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (err->stop == Stop::LibraryError) (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Stops at once with `why`.
[[noreturn]] void StopWith(j_common_ptr cinfo, Stop why) {
  reinterpret_cast<ErrorManager*>(cinfo->err)->stop = why;
  ErrorExit(cinfo);
}

// Warnings are libjpeg's word for damaged data it goes on decoding with made-up pixels (a file cut
// short is filled with grey): each one ends the load, save those about metadata that is not used.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC) return;
  ErrorExit(cinfo);
}

// Called before every row of blocks a scan decodes (and every row of the output): a new scan is
// counted before any of its data is decoded.
void ProgressMonitor(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > kMaxJpegScans) StopWith(common, Stop::TooManyScans);
  auto& work = *static_cast<ScanWork*>(cinfo->client_data);
  if (cinfo->input_scan_number == work.countedScan) return;
  work.countedScan = cinfo->input_scan_number;
  // The scan's blocks: its units across and down, each of blocks_in_MCU blocks (a scan of one
  // component has units of one block).
  work.blocksScanned += std::uint64_t{cinfo->MCUs_per_row} * cinfo->MCU_rows_in_scan *
                        static_cast<std::uint64_t>(cinfo->blocks_in_MCU);
  const std::uint64_t bytesRead = reinterpret_cast<Source*>(cinfo->src)->handedOut - cinfo->src->bytes_in_buffer;
  if (work.blocksScanned > kJpegFreePasses * work.pictureBlocks + kJpegBlocksPerByte * bytesRead) {
    StopWith(common, Stop::ScansPastTheData);
  }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  bool failed = false;
  std::span<const std::uint8_t> piece;
  try {
    piece = src->reader->next(std::numeric_limits<std::size_t>::max());
  } catch (...) {
    *src->failure = std::current_exception();
    failed = true;
  }
  if (failed) StopWith(reinterpret_cast<j_common_ptr>(cinfo), Stop::ReadFailed);
  if (piece.empty()) StopWith(reinterpret_cast<j_common_ptr>(cinfo), Stop::FileEnded);
  src->pub.next_input_byte = piece.data();
  src->pub.bytes_in_buffer = piece.size();
  src->handedOut += piece.size();
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr& src = *cinfo->src;
  if (count <= 0) return;
  auto n = static_cast<std::size_t>(count);
  while (n > src.bytes_in_buffer) {
    n -= src.bytes_in_buffer;
    src.bytes_in_buffer = 0;
    FillInputBuffer(cinfo);
  }
  src.next_input_byte += n;
  src.bytes_in_buffer -= n;
}

// The decoding state, all of it plain data, so that libjpeg may jump over the steps that use it.
struct Run {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Source src;
  jpeg_progress_mgr progress;
  ScanWork work;
  std::uint8_t* top = nullptr;  // the bitmap's rows, top first, `stride` bytes apart
  std::size_t stride = 0;
  std::uint8_t* cmykRow = nullptr;  // one row of CMYK samples, for those files only
};

// Runs `step` with libjpeg's errors caught: false when libjpeg stopped.
bool RunGuarded(Run& run, void (*step)(Run&)) {
  if (setjmp(run.err.jump) != 0) return false;
  step(run);
  return true;
}

void ReadHeader(Run& run) { jpeg_read_header(&run.cinfo, TRUE); }

// Inverted CMYK (as Adobe writes it, and as libjpeg gives YCCK) to blue, green, red: R = C*K/255.
// Without Adobe's marker the samples are plain CMYK: R = (255-C)*(255-K)/255.
void CmykToBgr(const std::uint8_t* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned k = inverted ? in[3] : 255u - in[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = inverted ? in[c] : 255u - in[c];
      out[2 - c] = static_cast<std::uint8_t>((v * k + 127) / 255);
    }
  }
}

void Decompress(Run& run) {
  jpeg_decompress_struct& cinfo = run.cinfo;
  jpeg_start_decompress(&cinfo);
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    if (cmyk) {
      std::uint8_t* row = run.cmykRow;
      if (jpeg_read_scanlines(&cinfo, &row, 1) == 1) {
        CmykToBgr(row, run.top + run.stride * y, cinfo.output_width,
                  cinfo.saw_Adobe_marker || cinfo.jpeg_color_space == JCS_YCCK);
      }
    } else {
      // As many rows as libjpeg gives at once (its largest block height is 16).
      std::uint8_t* rows[16];
      const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - y);
      for (JDIMENSION i = 0; i < count; ++i) rows[i] = run.top + run.stride * (y + i);
      jpeg_read_scanlines(&cinfo, rows, count);
    }
  }
  // Reads on to the end of the image, so a file cut after its last row is found out too.
  jpeg_finish_decompress(&cinfo);
}

// Owns libjpeg's state.
class Decompressor {
 public:
  Decompressor(ByteSource& source, const PictureReadOptions& options) : reader_(source) {
    Run& r = run_;
    r.cinfo.err = jpeg_std_error(&r.err.pub);
    r.err.pub.error_exit = &ErrorExit;
    r.err.pub.emit_message = &EmitMessage;
    if (!RunGuarded(r, [](Run& run) { jpeg_create_decompress(&run.cinfo); })) {
      throw EImageError::OutOfMemory(kJpeg, r.err.message);  // the one thing that can fail there
    }
    created_ = true;
    r.cinfo.mem->max_memory_to_use =
        static_cast<long>(options.PixelByteLimit()) + kDecoderOverhead;
    r.src.pub.init_source = &InitSource;
    r.src.pub.fill_input_buffer = &FillInputBuffer;
    r.src.pub.skip_input_data = &SkipInputData;
    r.src.pub.resync_to_restart = &jpeg_resync_to_restart;
    r.src.pub.term_source = &TermSource;
    r.src.pub.bytes_in_buffer = 0;
    r.src.pub.next_input_byte = nullptr;
    r.src.reader = &reader_;
    r.src.failure = &failure_;
    r.cinfo.src = &r.src.pub;
    r.progress.progress_monitor = &ProgressMonitor;
    r.cinfo.progress = &r.progress;
    r.cinfo.client_data = &r.work;
  }
  ~Decompressor() {
    if (created_) jpeg_destroy_decompress(&run_.cinfo);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  Run& run() { return run_; }

  // Runs a step; when libjpeg stopped, throws what stopped it.
  void Guard(void (*step)(Run&)) {
    if (RunGuarded(run_, step)) return;
    switch (run_.err.stop) {
      case Stop::ReadFailed: std::rethrow_exception(failure_);
      case Stop::FileEnded: throw EImageError::Damaged(kJpeg, "the file ends too early");
      case Stop::TooManyScans:
        throw EImageError::Damaged(kJpeg, "it has more than " + std::to_string(kMaxJpegScans) + " scans");
      case Stop::ScansPastTheData:
        throw EImageError::Damaged(kJpeg, "it has more scans than its data can fill (stopped at scan " +
                                              std::to_string(run_.cinfo.input_scan_number) + ")");
      case Stop::LibraryError: break;
    }
    switch (run_.err.pub.msg_code) {
      case JERR_NO_BACKING_STORE: throw EImageError::TooLarge();
      case JERR_OUT_OF_MEMORY: throw EImageError::OutOfMemory(kJpeg, run_.err.message);
      // libjpeg's own bounds on a picture's sides.
      case JERR_IMAGE_TOO_BIG:
      case JERR_WIDTH_OVERFLOW: throw EImageError::TooLarge(kJpeg, run_.err.message);
      // Valid files coded in a way this libjpeg does not decode (lossless, hierarchical).
      case JERR_SOF_UNSUPPORTED:
      case JERR_ARITH_NOTIMPL:
      case JERR_NOT_COMPILED: throw EImageError::Unsupported(kJpeg, run_.err.message);
      // 12 bits a sample is valid JPEG that an 8-bit libjpeg does not read; any other number but 8
      // is no JPEG at all.
      case JERR_BAD_PRECISION:
        if (run_.cinfo.data_precision == 12) throw EImageError::Unsupported(kJpeg, run_.err.message);
        break;
      default: break;
    }
    throw EImageError::Damaged(kJpeg, run_.err.message);
  }

 private:
  SequentialReader reader_;
  std::exception_ptr failure_;
  Run run_{};
  bool created_ = false;
};

// The blocks of every component, rounded up to whole sampling units: what a multi-scan file makes
// libjpeg hold the coefficients of, and what a scan of all components goes over.
std::uint64_t PictureBlocks(const jpeg_decompress_struct& cinfo) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const auto roundUp = [](std::uint64_t n, std::uint64_t unit) { return unit == 0 ? n : (n + unit - 1) / unit * unit; };
    blocks += roundUp(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
              roundUp(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor));
  }
  return blocks;
}

// The bytes of the coefficients a multi-scan (progressive) file makes libjpeg hold for the whole
// picture: 64 two-byte coefficients a block.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))) return 0;
  return PictureBlocks(cinfo) * sizeof(JBLOCK);
}

// The reader's first step, the probe's whole: the markers up to the first scan, the size and the
// decoder's memory checked, and the colours the rows are read in chosen.
void StartJpeg(Decompressor& jpeg, const PictureReadOptions& options) {
  Run& run = jpeg.run();
  jpeg.Guard(&ReadHeader);
  jpeg_decompress_struct& cinfo = run.cinfo;
  // The rows and the coefficients are held together: one limit for both. (A JPEG's sides are 16-bit
  // numbers: neither the rows nor the sum come near 2^64.)
  CheckBytes(*PixelBytes(cinfo.image_width, cinfo.image_height, 24) + CoefficientBytes(cinfo), options);
  run.work.pictureBlocks = PictureBlocks(cinfo);
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: cinfo.out_color_space = JCS_EXT_BGR; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default:
      throw EImageError::Unsupported(kJpeg, "its colours (" + std::to_string(cinfo.num_components) +
                                                " components) are none of grey, YCbCr, RGB, CMYK, YCCK");
  }
}

}  // namespace

TBitmap DecodeJpeg(ByteSource& source, const PictureReadOptions& options) {
  Decompressor jpeg(source, options);
  StartJpeg(jpeg, options);
  Run& run = jpeg.run();
  jpeg_decompress_struct& cinfo = run.cinfo;
  TBitmap picture = NewPicture(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), 24, {});
  std::vector<std::uint8_t> cmykRow(cinfo.out_color_space == JCS_CMYK ? std::size_t{cinfo.image_width} * 4 : 0);
  run.top = picture.ScanLine(0);
  run.stride = picture.Stride();
  run.cmykRow = cmykRow.data();
  jpeg.Guard(&Decompress);
  return picture;
}

PictureProbe ProbeJpeg(ByteSource& source, const PictureReadOptions& options) {
  Decompressor jpeg(source, options);
  StartJpeg(jpeg, options);
  PictureProbe probe;
  probe.format = PictureFileFormat::Jpeg;
  probe.width = static_cast<int>(jpeg.run().cinfo.image_width);
  probe.height = static_cast<int>(jpeg.run().cinfo.image_height);
  SetDepth(probe, 24, {});
  return probe;
}

}  // namespace tarnwick::picture
