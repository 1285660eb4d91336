// jumpbot_stand_in_adb: the adb that bench/compare runs the program against.
// It serves the screenshot $FRAME to the first $CYCLES pulls and $EMPTY
// (a frame without a piece, which ends the run) to the rest, counting the
// pulls in the file $COUNT, and appends to $STAMPS, one a line:
//   NANOSECONDS start ARG2   as soon as it runs (the wall clock's Unix time)
//   KILOBYTES hwm kB         at a press: the peak RSS of the program so far
//   NANOSECONDS end ARG2     just before it exits
// where ARG2 is its second argument (the pull's "/sdcard/jump.png", the
// press's "input"). A compiled program linked statically, so that what the
// stamps span is the program's own work: a shell script pays for its own
// start and for a process per stamp. Its output is empty: the program reads
// none of it. Linux only, as bench/compare is.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long long nowNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "stand-in adb: %s is not set\n", name);
    std::exit(2);
  }
  return value;
}

void appendLine(const char* path, const std::string& line) {
  FILE* f = std::fopen(path, "a");
  if (f == nullptr || std::fputs(line.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "stand-in adb: cannot append to %s\n", path);
    std::exit(1);
  }
}

// The process that started this one, from /proc (its fourth field, after
// the command name in parentheses), or 0.
long parentProcess() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (f == nullptr) return 0;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  long parent = 0;
  if (close == nullptr || std::sscanf(close + 1, " %*c %ld", &parent) != 1) return 0;
  return parent;
}

// The peak RSS of process `pid` in kB (VmHWM), or -1.
long long peakKilobytes(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atoll(line + 6);
  }
  std::fclose(f);
  return kb;
}

// The pulls so far, this one included, kept in `path`.
long pullNumber(const char* path) {
  long n = 0;
  if (FILE* f = std::fopen(path, "r")) {
    if (std::fscanf(f, "%ld", &n) != 1) n = 0;
    std::fclose(f);
  }
  ++n;
  FILE* f = std::fopen(path, "w");
  if (f == nullptr || std::fprintf(f, "%ld\n", n) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "stand-in adb: cannot write %s\n", path);
    std::exit(1);
  }
  return n;
}

// Copies `from` to ./jump.png, written whole before it is renamed into place
// as a pull would leave it.
void copyScreenshot(const char* from) {
  FILE* in = std::fopen(from, "rb");
  FILE* out = std::fopen("jump.png.part", "wb");
  if (in == nullptr || out == nullptr) {
    std::fprintf(stderr, "stand-in adb: cannot copy %s\n", from);
    std::exit(1);
  }
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, got, out) != got) std::exit(1);
  }
  std::fclose(in);
  if (std::fclose(out) != 0 || std::rename("jump.png.part", "jump.png") != 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const long long started = nowNanoseconds();
  const char* stamps = variable("STAMPS");
  const std::string what = argc > 2 ? argv[2] : "";
  appendLine(stamps, std::to_string(started) + " start " + what + "\n");
  if (what == "input") {
    appendLine(stamps, std::to_string(peakKilobytes(parentProcess())) + " hwm kB\n");
  }
  if (argc > 1 && std::strcmp(argv[1], "pull") == 0) {
    const long n = pullNumber(variable("COUNT"));
    copyScreenshot(n <= std::atol(variable("CYCLES")) ? variable("FRAME") : variable("EMPTY"));
  }
  appendLine(stamps, std::to_string(nowNanoseconds()) + " end " + what + "\n");
  return 0;
}
