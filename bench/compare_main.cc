// jumpbot_compare: times one cycle's screen analysis stage by stage on given
// screenshots, next to zlib's inflate of the same files' image data (the
// floor that any PNG decoder on zlib pays) and ISA-L's (the floor of the
// program's own reader), and makes the generated screenshots that
// bench/compare feeds it.
//
//   jumpbot_compare make-frame WIDTHxHEIGHT OUT.png
//   jumpbot_compare time [--repeat N] LABEL=FILE.png ...
//   jumpbot_compare serve LABEL=FILE.png ...
//
// `time` runs N passes, each of which runs every stage of every screenshot
// once, and prints one tab-separated line per stage and screenshot:
//   LABEL  STAGE  MEDIAN_MS  MIN_MS  MAX_MS  CPU_MS
// where CPU_MS is the median CPU time of all threads of the process in one
// run of the stage; and lines "LABEL  info  KEY=VALUE" about the file.
// `serve` prints "ready", then reads requests "STAGE LABEL" one a line and
// answers each with one run: "LABEL  STAGE  WALL_MS  CPU_MS".

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "locate/locate.h"
#include "png/decode.h"
#include "png/encode.h"
#include "png/fast_rows.h"
#include "screenshot/prepare.h"
#include "resample/resample.h"
#include "frames.h"
#include "base/fault.h"
#include "platform/fs.h"
#include "platform/status.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

double cpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wallMilliseconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One stage's work. The wall time of a run is the whole call unless the
// stage sets *until to the time (wallMilliseconds()) at which what it
// measures was done; the CPU time is always the whole call's.
struct Stage {
  std::string name;
  std::function<void(double* until)> run;
};

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
};

Sample timeOnce(const Stage& stage) {
  double until = 0;
  const double c0 = cpuMilliseconds();
  const double w0 = wallMilliseconds();
  stage.run(&until);
  const double w1 = wallMilliseconds();
  return {(until != 0 ? until : w1) - w0, cpuMilliseconds() - c0};
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The concatenated IDAT data of `png` and the size of its inflated image
// data (filter bytes included; for an interlaced image, those of its seven
// reduced images).
struct ImageData {
  std::vector<unsigned char> deflated;
  std::size_t inflatedSize = 0;
};

// The bytes of `height` filtered rows of `width` pixels of `bits` bits each.
std::uint64_t rowsSize(std::uint64_t width, std::uint64_t height, std::uint64_t bits) {
  return width == 0 || height == 0 ? 0 : height * (1 + (width * bits + 7) / 8);
}

// The same for an Adam7-interlaced image: its seven passes' reduced images.
std::uint64_t interlacedSize(std::uint64_t width, std::uint64_t height, std::uint64_t bits) {
  struct Pass {
    std::uint64_t x0, y0, dx, dy;
  };
  constexpr Pass kPasses[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t size = 0;
  for (const Pass& p : kPasses) {
    const std::uint64_t columns = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
    const std::uint64_t rows = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
    size += rowsSize(columns, rows, bits);
  }
  return size;
}

ImageData imageData(const std::vector<unsigned char>& png) {
  ImageData data;
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = bigEndian32(&png[pos]);
    const unsigned char* type = &png[pos + 4];
    const unsigned char* body = &png[pos + 8];
    if (pos + 12 + length > png.size()) break;
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      const std::uint64_t width = bigEndian32(body);
      const std::uint64_t height = bigEndian32(body + 4);
      const unsigned depth = body[8];
      const unsigned colourType = body[9];
      const unsigned channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
      const bool interlaced = body[12] == 1;
      data.inflatedSize = static_cast<std::size_t>(
          interlaced ? interlacedSize(width, height, channels * depth)
                     : rowsSize(width, height, channels * depth));
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      data.deflated.insert(data.deflated.end(), body, body + length);
    }
    pos += 12 + length;
  }
  return data;
}

// Inflates `data` into `out` (which must be large enough) with zlib, the
// Adler-32 check included; false when the stream is not whole.
bool inflateAll(const ImageData& data, std::vector<unsigned char>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(data.deflated.data());
  z.avail_in = static_cast<uInt>(data.deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

// The same with ISA-L's streaming inflate, given the whole output at once.
bool inflateAllWithIsal(const ImageData& data, std::vector<unsigned char>& out) {
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_ZLIB;
  state.next_in = const_cast<unsigned char*>(data.deflated.data());
  state.avail_in = static_cast<std::uint32_t>(data.deflated.size());
  state.next_out = out.data();
  state.avail_out = static_cast<std::uint32_t>(out.size());
  return isal_inflate(&state) == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH;
}

int makeFrame(const char* size, const char* path) {
  long long width = 0;
  long long height = 0;
  if (std::sscanf(size, "%lldx%lld", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "jumpbot_compare: bad size %s\n", size);
    return 2;
  }
  // Sparse noise, as a phone's screenshot of the game carries: about 1 MB
  // at 1080 x 2340.
  const bench::NoiseSettings noise{12, 2};
  const std::vector<unsigned char> png =
      bench::encodeScreenshot(bench::drawScene(width, height, noise), width, height);
  platform::Status status;
  platform::File out = platform::File::createTruncated(path, &status);
  if (png.empty() || !status.ok() || !out.writeAll(png.data(), png.size()) || !out.close().ok()) {
    std::fprintf(stderr, "jumpbot_compare: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

// One screenshot with everything its stages work on: the file's bytes,
// its image data, the decoded and reduced images, and a directory of its
// own that holds it as jump.png, where its stages that use files run.
class Frame {
 public:
  // Reads and checks `path`; false, with the reason on standard error, when
  // it cannot be read or its image data does not inflate. With `report`,
  // prints the file's info lines.
  bool load(const std::string& label, const std::string& path, bool report);

  const std::string& label() const { return label_; }
  const std::vector<Stage>& stages() const { return stages_; }
  const Stage* stage(const std::string& name) const;

  // One timed run of `stage` in this screenshot's directory.
  Sample sample(const Stage& stage) const;

 private:
  void addStages();

  std::string label_;
  std::vector<unsigned char> png_;
  ImageData data_;
  mutable std::vector<unsigned char> inflated_;
  Image decoded_;
  Image reduced_;
  // What the step's last sample leaves to the next, as a cycle leaves it.
  mutable ScreenshotMemory memory_;
  test::TempDir dir_;
  std::vector<Stage> stages_;
};

bool Frame::load(const std::string& label, const std::string& path, bool report) {
  label_ = label;
  platform::Status status;
  platform::File in = platform::File::openForReading(path, &status);
  if (status.ok()) status = in.readToEnd(&png_);
  if (!status.ok()) {
    std::fprintf(stderr, "jumpbot_compare: %s\n", status.error().c_str());
    return false;
  }
  (void)in.close();  // only read: closing it loses nothing

  // Decoded first: the decoder refuses a file beyond the program's limits
  // before its image data's size is allocated here.
  decoded_ = decodePng(png_);
  data_ = imageData(png_);
  inflated_.resize(data_.inflatedSize);
  if (!inflateAll(data_, inflated_) || !inflateAllWithIsal(data_, inflated_)) {
    std::fprintf(stderr, "jumpbot_compare: %s: image data does not inflate\n", path.c_str());
    return false;
  }
  reduced_ = reduceScreenshot(decoded_);
  if (report) {
    std::printf("%s\tinfo\tfile=%s\n%s\tinfo\tbytes=%zu\n%s\tinfo\tsize=%lldx%lld\n",
                label.c_str(), path.c_str(), label.c_str(), png_.size(), label.c_str(),
                static_cast<long long>(decoded_.width), static_cast<long long>(decoded_.height));
    const std::optional<JumpPoints> jump = locateJump(reduced_).points;
    if (jump) {
      std::printf("%s\tinfo\tpoints=[%lld %lld] [%lld %lld]\n", label.c_str(),
                  static_cast<long long>(jump->jumpCube.x),
                  static_cast<long long>(jump->jumpCube.y),
                  static_cast<long long>(jump->target.x), static_cast<long long>(jump->target.y));
    } else {
      std::printf("%s\tinfo\tpoints=not found\n", label.c_str());
    }
    std::fflush(stdout);
  }
  test::writeFile(dir_.file("jump.png"), std::string(png_.begin(), png_.end()));
  addStages();
  return true;
}

void Frame::addStages() {
  stages_.push_back({"inflate", [this](double*) { inflateAll(data_, inflated_); }});
  stages_.push_back({"inflate-isal", [this](double*) { inflateAllWithIsal(data_, inflated_); }});
  stages_.push_back({"decode", [this](double*) { decodePng(png_); }});
  stages_.push_back({"reduce", [this](double*) { reduceScreenshot(decoded_); }});
  stages_.push_back({"decode-rows", [this](double*) {
                       PngRowReader reader(png_);
                       if (!reader.streams()) return;
                       std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.width()) * 4);
                       for (std::int64_t y = 0; y < reader.height(); ++y) reader.readRow(row.data());
                       reader.finish();
                     }});
  stages_.push_back({"fast-rows", [this](double*) {
                       PngRowReader reader(png_);
                       if (!FastPngRows::reads(reader.layout())) return;
                       FastPngRows rows(png_, reader.layout());
                       std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.width()) * 4);
                       for (std::int64_t y = 0; y < reader.height(); ++y) rows.readRow(row.data());
                       if (!rows.complete()) std::abort();
                     }});
  stages_.push_back({"pipeline", [this](double*) { decodeReducedScreenshot(png_); }});
  stages_.push_back({"write", [this](double*) {
                       platform::Status s;
                       platform::File out = platform::File::createTruncated("jump.720.png", &s);
                       // A failed write would time less than the write.
                       if (!writePng(reduced_, out) || !out.close().ok()) std::abort();
                     }});
  stages_.push_back({"scans", [this](double*) { locateJump(reduced_); }});
  // The step as the cycle runs it, from opening jump.png to both points,
  // into the memory the sample before left; its CPU time includes writing
  // jump.720.png, which starts then and which the screenshot waits for at
  // its end.
  stages_.push_back({"step", [this](double* until) {
                       PreparedScreenshot prepared = prepareScreenshot(std::move(memory_));
                       locateJump(prepared.reduced);
                       *until = wallMilliseconds();
                       prepared.writeReducedFile();
                       memory_ = prepared.releaseMemory();
                       (void)prepared.infile.close();  // only read: closing it loses nothing
                     }});
}

const Stage* Frame::stage(const std::string& name) const {
  for (const Stage& s : stages_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

Sample Frame::sample(const Stage& stage) const {
  // Entering the directory is not part of the stage's time.
  test::ScopedWorkingDirectory cwd(dir_.path());
  return timeOnce(stage);
}

// Loads each LABEL=FILE argument into `frames`; false after a message on
// standard error when one is malformed or cannot be loaded.
bool loadFrames(int argc, char** argv, int first, bool report,
                std::vector<std::unique_ptr<Frame>>& frames) {
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "jumpbot_compare: expected LABEL=FILE, got %s\n", arg.c_str());
      return false;
    }
    frames.push_back(std::make_unique<Frame>());
    if (!frames.back()->load(arg.substr(0, eq), arg.substr(eq + 1), report)) return false;
  }
  return true;
}

// `repeat` passes, each running every stage of every screenshot once, after
// one untimed warm-up pass: the samples of all stages are spread over the
// same stretch of time, so that a change in the machine's speed while they
// are taken weighs on all of them alike.
void timeInterleaved(const std::vector<std::unique_ptr<Frame>>& frames, int repeat) {
  for (const auto& frame : frames) {
    for (const Stage& stage : frame->stages()) frame->sample(stage);
  }
  // samples[f][s]: the samples of stage s of frame f.
  std::vector<std::vector<std::vector<Sample>>> samples(frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) samples[f].resize(frames[f]->stages().size());
  for (int pass = 0; pass < repeat; ++pass) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::vector<Stage>& stages = frames[f]->stages();
      for (std::size_t s = 0; s < stages.size(); ++s) {
        samples[f][s].push_back(frames[f]->sample(stages[s]));
      }
    }
  }
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::vector<Stage>& stages = frames[f]->stages();
    for (std::size_t s = 0; s < stages.size(); ++s) {
      std::vector<double> wall;
      std::vector<double> cpu;
      for (const Sample& sample : samples[f][s]) {
        wall.push_back(sample.wallMs);
        cpu.push_back(sample.cpuMs);
      }
      std::printf("%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\n", frames[f]->label().c_str(),
                  stages[s].name.c_str(), median(wall), *std::min_element(wall.begin(), wall.end()),
                  *std::max_element(wall.begin(), wall.end()), median(cpu));
    }
  }
  std::fflush(stdout);
}

// Answers requests "STAGE LABEL", one a line on standard input, with one
// timed run each, printed as "LABEL  STAGE  WALL_MS  CPU_MS" as soon as it
// is done, until the end of the input. The caller decides the order of the
// runs (and any warm-up), so that it can alternate them with its own.
int serve(const std::vector<std::unique_ptr<Frame>>& frames) {
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string stageName = line.substr(0, space);
    const std::string label = space == std::string::npos ? "" : line.substr(space + 1);
    const Frame* frame = nullptr;
    for (const auto& f : frames) {
      if (f->label() == label) frame = f.get();
    }
    const Stage* stage = frame != nullptr ? frame->stage(stageName) : nullptr;
    if (stage == nullptr) {
      std::fprintf(stderr, "jumpbot_compare: unknown request \"%s\"\n", line.c_str());
      return 2;
    }
    const Sample sample = frame->sample(*stage);
    std::printf("%s\t%s\t%.3f\t%.3f\n", label.c_str(), stageName.c_str(), sample.wallMs,
                sample.cpuMs);
    std::fflush(stdout);
    line.clear();
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: jumpbot_compare make-frame WIDTHxHEIGHT OUT.png\n"
    "       jumpbot_compare time [--repeat N] LABEL=FILE.png ...\n"
    "       jumpbot_compare serve LABEL=FILE.png ...\n";

int run(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make-frame") == 0) return makeFrame(argv[2], argv[3]);
  const bool timing = argc >= 3 && std::strcmp(argv[1], "time") == 0;
  const bool serving = argc >= 3 && std::strcmp(argv[1], "serve") == 0;
  if (!timing && !serving) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int repeat = 15;
  int i = 2;
  if (timing && std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
    repeat = std::max(1, std::atoi(argv[i + 1]));
    i += 2;
  }
  std::vector<std::unique_ptr<Frame>> frames;
  if (!loadFrames(argc, argv, i, timing, frames)) return 1;
  if (serving) return serve(frames);
  timeInterleaved(frames, repeat);
  return 0;
}

}  // namespace
}  // namespace jumpbot

int main(int argc, char** argv) {
  try {
    return jumpbot::run(argc, argv);
  } catch (const jumpbot::Fault& fault) {
    std::fprintf(stderr, "jumpbot_compare: %s\n", fault.what());
    return 1;
  }
}
