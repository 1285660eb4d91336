// jumpbot_compare: times one cycle's screen analysis stage by stage on given
// screenshots, next to zlib's inflate of the same files' image data (the
// floor that any PNG decoder pays), and makes the generated screenshots that
// bench/compare feeds it.
//
//   jumpbot_compare make-frame WIDTHxHEIGHT OUT.png
//   jumpbot_compare time [--repeat N] LABEL=FILE.png ...
//
// `time` prints one tab-separated line per stage and screenshot:
//   LABEL  STAGE  MEDIAN_MS  MIN_MS  MAX_MS  CPU_MS
// where CPU_MS is the median CPU time of all threads of the process in one
// run of the stage; and lines "LABEL  info  KEY=VALUE" about the file.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "analysis/image.h"
#include "analysis/locate.h"
#include "analysis/png_decode.h"
#include "analysis/png_encode.h"
#include "analysis/png_fast_rows.h"
#include "analysis/prepare.h"
#include "analysis/resample.h"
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

// Runs `stage` `repeat` times after one untimed warm-up run and prints its
// line. The wall time is the whole call unless the stage sets *until to the
// time (wallMilliseconds()) at which what it measures was done; the CPU
// time is always the whole call's.
void timeStage(const std::string& label, const std::string& name, int repeat,
               const std::function<void(double* until)>& stage) {
  double until = 0;
  stage(&until);
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < repeat; ++i) {
    const double c0 = cpuMilliseconds();
    const double w0 = wallMilliseconds();
    until = 0;
    stage(&until);
    const double w1 = wallMilliseconds();
    wall.push_back((until != 0 ? until : w1) - w0);
    cpu.push_back(cpuMilliseconds() - c0);
  }
  std::printf("%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\n", label.c_str(), name.c_str(), median(wall),
              *std::min_element(wall.begin(), wall.end()),
              *std::max_element(wall.begin(), wall.end()), median(cpu));
  std::fflush(stdout);
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The concatenated IDAT data of `png` and the size of its inflated image
// data (filter bytes included, for a non-interlaced image).
struct ImageData {
  std::vector<unsigned char> deflated;
  std::size_t inflatedSize = 0;
};

ImageData imageData(const std::vector<unsigned char>& png) {
  ImageData data;
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = bigEndian32(&png[pos]);
    const unsigned char* type = &png[pos + 4];
    const unsigned char* body = &png[pos + 8];
    if (pos + 12 + length > png.size()) break;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      const std::uint64_t width = bigEndian32(body);
      const std::uint64_t height = bigEndian32(body + 4);
      const unsigned depth = body[8];
      const unsigned colourType = body[9];
      const unsigned channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
      data.inflatedSize = static_cast<std::size_t>(height * (1 + (width * channels * depth + 7) / 8));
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

int timeFrame(const std::string& label, const std::string& path, int repeat) {
  platform::Status status;
  platform::File in = platform::File::openForReading(path, &status);
  std::vector<unsigned char> png;
  if (status.ok()) status = in.readToEnd(&png);
  if (!status.ok()) {
    std::fprintf(stderr, "jumpbot_compare: %s\n", status.error().c_str());
    return 1;
  }
  in.close();

  const ImageData data = imageData(png);
  std::vector<unsigned char> inflated(data.inflatedSize);
  if (!inflateAll(data, inflated)) {
    std::fprintf(stderr, "jumpbot_compare: %s: image data does not inflate\n", path.c_str());
    return 1;
  }
  const Image decoded = decodePng(png);
  const Image reduced = reduceScreenshot(decoded);
  std::printf("%s\tinfo\tfile=%s\n%s\tinfo\tbytes=%zu\n%s\tinfo\tsize=%lldx%lld\n", label.c_str(),
              path.c_str(), label.c_str(), png.size(), label.c_str(),
              static_cast<long long>(decoded.width), static_cast<long long>(decoded.height));
  const std::optional<JumpPoints> jump = locateJump(reduced).points;
  if (jump) {
    std::printf("%s\tinfo\tpoints=[%lld %lld] [%lld %lld]\n", label.c_str(),
                static_cast<long long>(jump->jumpCube.x), static_cast<long long>(jump->jumpCube.y),
                static_cast<long long>(jump->target.x), static_cast<long long>(jump->target.y));
  } else {
    std::printf("%s\tinfo\tpoints=not found\n", label.c_str());
  }

  test::TempDir dir;
  test::writeFile(dir.file("jump.png"), std::string(png.begin(), png.end()));
  test::ScopedWorkingDirectory cwd(dir.path());

  timeStage(label, "inflate", repeat, [&](double*) { inflateAll(data, inflated); });
  timeStage(label, "decode", repeat, [&](double*) { decodePng(png); });
  timeStage(label, "reduce", repeat, [&](double*) { reduceScreenshot(decoded); });
  timeStage(label, "decode-rows", repeat, [&](double*) {
    PngRowReader reader(png);
    if (!reader.streams()) return;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.width()) * 4);
    for (std::int64_t y = 0; y < reader.height(); ++y) reader.readRow(row.data());
    reader.finish();
  });
  timeStage(label, "fast-rows", repeat, [&](double*) {
    PngRowReader reader(png);
    if (!FastPngRows::reads(reader.layout())) return;
    FastPngRows rows(png, reader.layout());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.width()) * 4);
    for (std::int64_t y = 0; y < reader.height(); ++y) rows.readRow(row.data());
    if (!rows.complete()) std::abort();
  });
  timeStage(label, "pipeline", repeat, [&](double*) { decodeReducedScreenshot(png); });
  timeStage(label, "write", repeat, [&](double*) {
    platform::Status s;
    platform::File out = platform::File::createTruncated("jump.720.png", &s);
    writePng(reduced, out);
    out.close();
  });
  timeStage(label, "scans", repeat, [&](double*) { locateJump(reduced); });
  // The step as the cycle runs it, from opening jump.png to both points;
  // its CPU time includes writing jump.720.png, which starts then and which
  // the screenshot waits for at its end.
  timeStage(label, "step", repeat, [&](double* until) {
    PreparedScreenshot prepared = prepareScreenshot();
    locateJump(prepared.reduced);
    *until = wallMilliseconds();
    prepared.writeReducedFile();
    prepared.infile.close();
  });
  return 0;
}

int run(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make-frame") == 0) return makeFrame(argv[2], argv[3]);
  if (argc < 3 || std::strcmp(argv[1], "time") != 0) {
    std::fprintf(stderr,
                 "usage: jumpbot_compare make-frame WIDTHxHEIGHT OUT.png\n"
                 "       jumpbot_compare time [--repeat N] LABEL=FILE.png ...\n");
    return 2;
  }
  int repeat = 15;
  int i = 2;
  if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
    repeat = std::max(1, std::atoi(argv[i + 1]));
    i += 2;
  }
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "jumpbot_compare: expected LABEL=FILE, got %s\n", arg.c_str());
      return 2;
    }
    const int result = timeFrame(arg.substr(0, eq), arg.substr(eq + 1), repeat);
    if (result != 0) return result;
  }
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
