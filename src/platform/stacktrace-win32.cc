// The current thread's trace on Windows, from the executable's own COFF and DWARF data.
#include "platform/stacktrace.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "trace/dwarf_lines.h"
#include "trace/pe_image.h"
#include "trace/stack_frame.h"

namespace jumpbot::platform {

// The system's debug-help library reads PDB files only, and this toolchain
// writes none. The executable itself has what a trace needs: the COFF
// symbol table that the GNU linker keeps names every function, and the
// DWARF line table (.debug_line) maps each address to its source line.
// Both are read from the executable's file the first time a trace is made.

namespace {

// Function names and source lines of the running executable.
struct ExecutableDebugInfo {
  std::uint64_t imageBase = 0;  // the preferred base, which the line table's addresses assume
  std::vector<trace::PeFunction> functions;
  trace::LineTable lines;
};

// The whole file of the running executable; empty when it cannot be read.
std::string readExecutable() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return std::string();
  path.resize(length);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string image;
  LARGE_INTEGER size;
  bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30);
  if (ok) {
    image.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (ok && done < image.size()) {
      DWORD got = 0;
      ok = ::ReadFile(file, image.data() + done, static_cast<DWORD>(image.size() - done), &got,
                      nullptr) &&
           got > 0;
      done += got;
    }
  }
  ::CloseHandle(file);
  if (!ok) image.clear();
  return image;
}

ExecutableDebugInfo loadDebugInfo() {
  ExecutableDebugInfo info;
  const std::string file = readExecutable();
  std::optional<trace::PeImage> image = trace::readPeImage(file);
  if (!image) return info;
  info.imageBase = image->imageBase;
  info.lines = trace::readLineTable({trace::sectionBytes(*image, ".debug_line"),
                                     trace::sectionBytes(*image, ".debug_line_str"),
                                     trace::sectionBytes(*image, ".debug_str")});
  info.functions = std::move(image->functions);
  return info;
}

const ExecutableDebugInfo& debugInfo() {
  static const ExecutableDebugInfo info = loadDebugInfo();
  return info;
}

}  // namespace

JUMPBOT_NOINLINE std::string currentStackTrace(int skip) {
  void* frames[62];
  // The first frame is this function itself.
  const USHORT count =
      ::CaptureStackBackTrace(static_cast<DWORD>(1 + std::max(skip, 0)), 62, frames, nullptr);
  const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  const ExecutableDebugInfo& info = debugInfo();
  std::string text;
  for (USHORT i = 0; i < count; ++i) {
    // A return address points past its call; the call itself lies before.
    const std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
    trace::StackFrame frame;
    frame.address = pc + 1;
    if (pc >= base) {
      const std::uint64_t rva = pc - base;
      frame.function = trace::demangledName(trace::functionAt(info.functions, rva));
      if (const std::optional<trace::SourceLine> line =
              trace::lineAt(info.lines, info.imageBase + rva)) {
        frame.file = line->file;
        frame.line = line->line;
      }
    }
    if (!trace::appendStackFrame(frame, &text)) break;
  }
  return trace::finishedTrace(std::move(text));
}

}  // namespace jumpbot::platform
