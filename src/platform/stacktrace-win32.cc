#include "platform/stacktrace.h"

#include <cxxabi.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jumpbot::platform {

// The system's debug-help library reads PDB files only, and this toolchain
// writes none. The executable itself has what a trace needs: the COFF
// symbol table that the GNU linker keeps names every function, and the
// DWARF line table (.debug_line) maps each address to its source line.
// Both are read from the executable's file the first time a trace is made.

namespace {

std::string demangled(const std::string& name) {
  if (!name.starts_with("_Z")) return name;
  int status = 0;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) return name;
  std::string result = plain;
  std::free(plain);
  return result;
}

// Source paths from the build machine read best from the source tree's
// "src/" folder on.
std::string_view shortPath(std::string_view path) {
  std::size_t at = path.rfind("/src/");
  const std::size_t back = path.rfind("\\src\\");
  if (back != std::string_view::npos && (at == std::string_view::npos || back > at)) at = back;
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// Reads little-endian values from a byte range; any read past its end sets
// `failed` and yields zeros, so a damaged file gives no lines rather than
// a crash.
class Reader {
 public:
  Reader(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

  bool failed() const { return failed_; }
  bool atEnd() const { return p_ >= end_; }
  const unsigned char* position() const { return p_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

  std::uint64_t fixed(std::size_t size) {
    if (size > left()) return fail();
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
    p_ += size;
    return value;
  }
  std::uint64_t unsignedLeb() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (atEnd()) return fail();
      const unsigned char byte = *p_++;
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    return fail();
  }
  std::int64_t signedLeb() {
    std::int64_t value = 0;
    int shift = 0;
    unsigned char byte = 0x80;
    while ((byte & 0x80) != 0) {
      if (atEnd() || shift >= 64) return static_cast<std::int64_t>(fail());
      byte = *p_++;
      value |= static_cast<std::int64_t>(byte & 0x7F) << shift;
      shift += 7;
    }
    if (shift < 64 && (byte & 0x40) != 0) value |= -(static_cast<std::int64_t>(1) << shift);
    return value;
  }
  std::string_view string() {
    const void* nul = std::memchr(p_, 0, left());
    if (nul == nullptr) {
      fail();
      return {};
    }
    const auto* stop = static_cast<const unsigned char*>(nul);
    std::string_view text(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(stop - p_));
    p_ = stop + 1;
    return text;
  }
  void skip(std::size_t size) {
    if (size > left()) {
      fail();
      return;
    }
    p_ += size;
  }

 private:
  std::uint64_t fail() {
    failed_ = true;
    p_ = end_;
    return 0;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  bool failed_ = false;
};

// The NUL-terminated string at `offset` of `section`; empty when outside.
std::string_view stringAt(std::string_view section, std::uint64_t offset) {
  if (offset >= section.size()) return {};
  const std::string_view rest = section.substr(static_cast<std::size_t>(offset));
  return rest.substr(0, rest.find('\0'));
}

// Function names and source lines of the executable, by address relative
// to its base (RVA).
class ImageDebugInfo {
 public:
  ImageDebugInfo() { load(); }

  // The mangled name of the function that holds `rva`; empty if none.
  std::string functionAt(std::uint64_t rva) const {
    auto after = std::upper_bound(functions_.begin(), functions_.end(), rva,
                                  [](std::uint64_t a, const Function& f) { return a < f.rva; });
    if (after == functions_.begin()) return std::string();
    const Function& f = *(after - 1);
    if (rva >= f.sectionEnd) return std::string();
    return f.name;
  }

  // The source file and line of the code at `rva`; false if unknown.
  bool lineAt(std::uint64_t rva, std::string* file, unsigned* line) const {
    auto after = std::upper_bound(rows_.begin(), rows_.end(), rva,
                                  [](std::uint64_t a, const Row& r) { return a < r.rva; });
    if (after == rows_.begin()) return false;
    const Row& row = *(after - 1);
    if (row.endOfSequence || row.file >= files_.size()) return false;
    *file = files_[row.file];
    *line = row.line;
    return true;
  }

 private:
  struct Function {
    std::uint64_t rva;
    std::uint64_t sectionEnd;
    std::string name;
  };
  struct Row {
    std::uint64_t rva;
    unsigned line;
    std::uint32_t file;  // index into files_
    bool endOfSequence;
  };
  struct Section {
    std::string name;
    std::uint64_t rva;
    std::uint64_t size;      // in memory
    std::string_view bytes;  // in the file
  };

  void load() {
    std::vector<unsigned char> image;
    if (!readExecutable(&image) || image.size() < 0x40) return;
    Reader dos(image.data() + 0x3C, image.data() + image.size());
    const std::uint64_t ntOffset = dos.fixed(4);
    if (ntOffset + 24 > image.size() || std::memcmp(image.data() + ntOffset, "PE\0\0", 4) != 0) {
      return;
    }
    Reader header(image.data() + ntOffset + 4, image.data() + image.size());
    header.skip(2);  // machine
    const std::size_t sectionCount = static_cast<std::size_t>(header.fixed(2));
    header.skip(4);  // time stamp
    const std::uint64_t symbolOffset = header.fixed(4);
    const std::uint64_t symbolCount = header.fixed(4);
    const std::uint64_t optionalSize = header.fixed(2);
    header.skip(2);  // characteristics
    const unsigned char* optional = header.position();
    Reader optionalHeader(optional, image.data() + image.size());
    const std::uint64_t magic = optionalHeader.fixed(2);
    if (magic == 0x20B) {  // PE32+
      optionalHeader.skip(22);
      imageBase_ = optionalHeader.fixed(8);
    } else {  // PE32
      optionalHeader.skip(26);
      imageBase_ = optionalHeader.fixed(4);
    }
    if (header.failed() || optionalHeader.failed()) return;

    // The string table follows the symbol table; it holds long names of
    // symbols and of sections.
    constexpr std::size_t kSymbolSize = 18;
    std::string_view strings;
    const std::uint64_t stringsOffset = symbolOffset + symbolCount * kSymbolSize;
    if (symbolOffset != 0 && stringsOffset + 4 <= image.size()) {
      Reader size(image.data() + stringsOffset, image.data() + image.size());
      const std::uint64_t length =
          std::min<std::uint64_t>(size.fixed(4), image.size() - stringsOffset);
      strings = std::string_view(reinterpret_cast<const char*>(image.data() + stringsOffset),
                                 static_cast<std::size_t>(length));
    }

    std::vector<Section> sections;
    Reader table(optional + optionalSize, image.data() + image.size());
    for (std::size_t i = 0; i < sectionCount && !table.failed(); ++i) {
      const unsigned char* entry = table.position();
      table.skip(8);
      const std::uint64_t virtualSize = table.fixed(4);
      const std::uint64_t rva = table.fixed(4);
      const std::uint64_t rawSize = table.fixed(4);
      const std::uint64_t rawOffset = table.fixed(4);
      table.skip(16);
      if (table.failed()) break;
      std::string name(reinterpret_cast<const char*>(entry),
                       strnlen(reinterpret_cast<const char*>(entry), 8));
      if (name.starts_with("/")) {
        name = std::string(stringAt(strings, std::strtoull(name.c_str() + 1, nullptr, 10)));
      }
      std::string_view bytes;
      std::uint64_t fileSize = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
      if (rawOffset < image.size()) {
        fileSize = std::min<std::uint64_t>(fileSize, image.size() - rawOffset);
        bytes = std::string_view(reinterpret_cast<const char*>(image.data() + rawOffset),
                                 static_cast<std::size_t>(fileSize));
      }
      sections.push_back({std::move(name), rva, std::max(virtualSize, rawSize), bytes});
    }

    loadFunctions(image, symbolOffset, symbolCount, strings, sections);
    std::string_view lines, lineStrings, debugStrings;
    for (const Section& s : sections) {
      if (s.name == ".debug_line") lines = s.bytes;
      if (s.name == ".debug_line_str") lineStrings = s.bytes;
      if (s.name == ".debug_str") debugStrings = s.bytes;
    }
    loadLines(lines, lineStrings, debugStrings);
  }

  static bool readExecutable(std::vector<unsigned char>* image) {
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return false;
    path.resize(length);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30);
    if (ok) {
      image->resize(static_cast<std::size_t>(size.QuadPart));
      std::size_t done = 0;
      while (ok && done < image->size()) {
        DWORD got = 0;
        ok = ::ReadFile(file, image->data() + done, static_cast<DWORD>(image->size() - done), &got,
                        nullptr) &&
             got > 0;
        done += got;
      }
    }
    ::CloseHandle(file);
    return ok;
  }

  void loadFunctions(const std::vector<unsigned char>& image, std::uint64_t symbolOffset,
                     std::uint64_t symbolCount, std::string_view strings,
                     const std::vector<Section>& sections) {
    constexpr std::size_t kSymbolSize = 18;
    if (symbolOffset == 0 || symbolOffset + symbolCount * kSymbolSize > image.size()) return;
    for (std::uint64_t i = 0; i < symbolCount; ++i) {
      const unsigned char* entry = image.data() + symbolOffset + i * kSymbolSize;
      Reader symbol(entry + 8, entry + kSymbolSize);
      const std::uint64_t value = symbol.fixed(4);
      const auto section = static_cast<std::int16_t>(symbol.fixed(2));
      const std::uint64_t type = symbol.fixed(2);
      const unsigned char storageClass = entry[16];
      i += entry[17];  // auxiliary records
      // Functions (derived type 2) of this image, global or file-local.
      if ((type & 0x30) != 0x20 || section <= 0 ||
          static_cast<std::size_t>(section) > sections.size()) {
        continue;
      }
      if (storageClass != IMAGE_SYM_CLASS_EXTERNAL && storageClass != IMAGE_SYM_CLASS_STATIC) {
        continue;
      }
      std::string name;
      if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0) {
        Reader offset(entry + 4, entry + 8);
        name = std::string(stringAt(strings, offset.fixed(4)));
      } else {
        name.assign(reinterpret_cast<const char*>(entry),
                    strnlen(reinterpret_cast<const char*>(entry), 8));
      }
      if (name.empty()) continue;
      const Section& s = sections[static_cast<std::size_t>(section) - 1];
      functions_.push_back({s.rva + value, s.rva + s.size, std::move(name)});
    }
    std::sort(functions_.begin(), functions_.end(),
              [](const Function& a, const Function& b) { return a.rva < b.rva; });
  }

  // Interns a file name for the rows.
  std::uint32_t fileIndex(const std::string& name) {
    const auto [at, added] = fileIds_.try_emplace(name, static_cast<std::uint32_t>(files_.size()));
    if (added) files_.push_back(name);
    return at->second;
  }

  static std::string joined(std::string_view directory, std::string_view name) {
    const bool absolute =
        name.starts_with("/") || name.starts_with("\\") || (name.size() > 1 && name[1] == ':');
    if (directory.empty() || absolute) return std::string(name);
    std::string path(directory);
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
    return path;
  }

  // Reads one attribute value of a version 5 directory or file entry:
  // a text for paths, a number for indices; the rest is skipped.
  static bool readForm(Reader* in, std::uint64_t form, bool offset64, std::string_view lineStrings,
                       std::string_view debugStrings, std::string* text, std::uint64_t* number) {
    switch (form) {
      case 0x08:  // DW_FORM_string
        *text = std::string(in->string());
        return true;
      case 0x1F:  // DW_FORM_line_strp
        *text = std::string(stringAt(lineStrings, in->fixed(offset64 ? 8 : 4)));
        return true;
      case 0x0E:  // DW_FORM_strp
        *text = std::string(stringAt(debugStrings, in->fixed(offset64 ? 8 : 4)));
        return true;
      case 0x0B:  // DW_FORM_data1
        *number = in->fixed(1);
        return true;
      case 0x05:  // DW_FORM_data2
        *number = in->fixed(2);
        return true;
      case 0x06:  // DW_FORM_data4
        *number = in->fixed(4);
        return true;
      case 0x07:  // DW_FORM_data8
        *number = in->fixed(8);
        return true;
      case 0x0F:  // DW_FORM_udata
        *number = in->unsignedLeb();
        return true;
      case 0x1E:  // DW_FORM_data16 (an MD5 sum)
        in->skip(16);
        return true;
      case 0x09:  // DW_FORM_block
        in->skip(static_cast<std::size_t>(in->unsignedLeb()));
        return true;
      default:
        return false;
    }
  }

  // The file names of one unit's line table header, after its standard
  // opcode lengths; false when the header cannot be read.
  bool readFileNames(Reader* in, unsigned version, bool offset64, std::string_view lineStrings,
                     std::string_view debugStrings, std::vector<std::uint32_t>* files) {
    std::vector<std::string> directories;
    if (version < 5) {
      directories.emplace_back();  // 0: the compilation directory, not named here
      for (;;) {
        const std::string_view directory = in->string();
        if (in->failed()) return false;
        if (directory.empty()) break;
        directories.emplace_back(directory);
      }
      files->push_back(fileIndex(""));  // file numbers start at 1
      for (;;) {
        const std::string_view name = in->string();
        if (in->failed()) return false;
        if (name.empty()) break;
        const std::uint64_t directory = in->unsignedLeb();
        in->unsignedLeb();  // time
        in->unsignedLeb();  // length
        files->push_back(
            fileIndex(joined(directory < directories.size() ? directories[directory] : "", name)));
      }
      return !in->failed();
    }
    for (int list = 0; list < 2; ++list) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> format(in->fixed(1));
      for (auto& [content, form] : format) {
        content = in->unsignedLeb();
        form = in->unsignedLeb();
      }
      const std::uint64_t count = in->unsignedLeb();
      for (std::uint64_t i = 0; i < count && !in->failed(); ++i) {
        std::string path;
        std::uint64_t directory = 0;
        for (const auto& [content, form] : format) {
          std::string text;
          std::uint64_t number = 0;
          if (!readForm(in, form, offset64, lineStrings, debugStrings, &text, &number))
            return false;
          if (content == 1) path = text;         // DW_LNCT_path
          if (content == 2) directory = number;  // DW_LNCT_directory_index
        }
        if (list == 0) {
          // The first directory is the compilation's; the others may be
          // relative to it.
          directories.push_back(directories.empty() ? path : joined(directories[0], path));
        } else {
          files->push_back(fileIndex(
              joined(directory < directories.size() ? directories[directory] : "", path)));
        }
      }
    }
    return !in->failed();
  }

  void loadLines(std::string_view section, std::string_view lineStrings,
                 std::string_view debugStrings) {
    const auto* begin = reinterpret_cast<const unsigned char*>(section.data());
    Reader units(begin, begin + section.size());
    while (!units.atEnd() && !units.failed()) {
      std::uint64_t length = units.fixed(4);
      const bool offset64 = length == 0xFFFFFFFF;
      if (offset64) length = units.fixed(8);
      if (units.failed() || length > units.left()) break;
      const unsigned char* unitEnd = units.position() + length;
      Reader in(units.position(), unitEnd);
      units.skip(static_cast<std::size_t>(length));
      readUnit(&in, offset64, lineStrings, debugStrings);
    }
    // Sequences follow one another in any order. At an address where one
    // ends and another begins, the end comes first so the lookup finds the
    // beginning.
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
      if (a.rva != b.rva) return a.rva < b.rva;
      return a.endOfSequence && !b.endOfSequence;
    });
  }

  void readUnit(Reader* in, bool offset64, std::string_view lineStrings,
                std::string_view debugStrings) {
    const unsigned version = static_cast<unsigned>(in->fixed(2));
    if (version < 2 || version > 5) return;
    if (version >= 5) in->skip(2);  // address size, segment selector size
    const std::uint64_t headerLength = in->fixed(offset64 ? 8 : 4);
    if (headerLength > in->left()) return;
    Reader program(in->position() + headerLength, in->position() + in->left());
    const unsigned minimumLength = static_cast<unsigned>(in->fixed(1));
    if (version >= 4) in->skip(1);  // operations per instruction
    in->skip(1);                    // default of is_stmt
    const int lineBase = static_cast<signed char>(in->fixed(1));
    const unsigned lineRange = static_cast<unsigned>(in->fixed(1));
    const unsigned opcodeBase = static_cast<unsigned>(in->fixed(1));
    if (lineRange == 0 || opcodeBase == 0 || in->failed()) return;
    std::vector<unsigned> argumentCounts(opcodeBase);
    for (unsigned i = 1; i < opcodeBase; ++i)
      argumentCounts[i] = static_cast<unsigned>(in->fixed(1));
    std::vector<std::uint32_t> files;
    if (!readFileNames(in, version, offset64, lineStrings, debugStrings, &files)) return;

    std::vector<Row> sequence;
    bool valid = true;  // false for code the linker dropped (address 0)
    std::uint64_t address = 0;
    std::uint64_t file = 1;
    std::int64_t line = 1;
    auto emit = [&](bool end) {
      if (!valid || address < imageBase_) return;
      const std::uint32_t id =
          file < files.size() ? files[static_cast<std::size_t>(file)] : fileIndex("");
      sequence.push_back({address - imageBase_, static_cast<unsigned>(line), id, end});
    };
    auto reset = [&] {
      address = 0;
      file = 1;
      line = 1;
      valid = true;
    };
    while (!program.atEnd() && !program.failed()) {
      const unsigned opcode = static_cast<unsigned>(program.fixed(1));
      if (opcode >= opcodeBase) {
        const unsigned adjusted = opcode - opcodeBase;
        address += static_cast<std::uint64_t>(adjusted / lineRange) * minimumLength;
        line += lineBase + static_cast<int>(adjusted % lineRange);
        emit(false);
        continue;
      }
      switch (opcode) {
        case 0: {  // extended
          const std::uint64_t size = program.unsignedLeb();
          if (size == 0 || size > program.left()) return;
          const unsigned char* next = program.position() + size;
          const unsigned sub = static_cast<unsigned>(program.fixed(1));
          if (sub == 1) {  // end of sequence
            // Rows at the end address cover nothing; an empty sequence is
            // left out altogether.
            while (!sequence.empty() && sequence.back().rva + imageBase_ >= address) {
              sequence.pop_back();
            }
            if (!sequence.empty()) {
              emit(true);
              rows_.insert(rows_.end(), sequence.begin(), sequence.end());
            }
            sequence.clear();
            reset();
          } else if (sub == 2) {  // set address
            address = program.fixed(static_cast<std::size_t>(size - 1));
            if (address == 0) valid = false;
          }
          program.skip(static_cast<std::size_t>(next - program.position()));
          break;
        }
        case 1:  // copy
          emit(false);
          break;
        case 2:  // advance pc
          address += program.unsignedLeb() * minimumLength;
          break;
        case 3:  // advance line
          line += program.signedLeb();
          break;
        case 4:  // set file
          file = program.unsignedLeb();
          break;
        case 5:  // set column
          program.unsignedLeb();
          break;
        case 6:   // negate is_stmt
        case 7:   // set basic block
        case 10:  // set prologue end
        case 11:  // set epilogue begin
          break;
        case 8:  // constant add pc
          address += static_cast<std::uint64_t>((255 - opcodeBase) / lineRange) * minimumLength;
          break;
        case 9:  // fixed advance pc
          address += program.fixed(2);
          break;
        default:
          for (unsigned i = 0; i < argumentCounts[opcode]; ++i) program.unsignedLeb();
          break;
      }
    }
  }

  std::uint64_t imageBase_ = 0;
  std::vector<Function> functions_;
  std::vector<Row> rows_;
  std::vector<std::string> files_;
  std::unordered_map<std::string, std::uint32_t> fileIds_;
};

const ImageDebugInfo& debugInfo() {
  static const ImageDebugInfo info;
  return info;
}

}  // namespace

JUMPBOT_NOINLINE std::string currentStackTrace(int skip) {
  void* frames[62];
  // The first frame is this function itself.
  const USHORT count =
      ::CaptureStackBackTrace(static_cast<DWORD>(1 + std::max(skip, 0)), 62, frames, nullptr);
  const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  const ImageDebugInfo& info = debugInfo();
  std::string text;
  for (USHORT i = 0; i < count; ++i) {
    // A return address points past its call; the call itself lies before.
    const std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
    const std::uint64_t rva = pc - base;
    const std::string function = pc >= base ? demangled(info.functionAt(rva)) : std::string();
    if (function.empty()) {
      char address[32];
      std::snprintf(address, sizeof address, "?? (0x%llx)",
                    static_cast<unsigned long long>(pc + 1));
      text += address;
    } else {
      text += function;
    }
    std::string file;
    unsigned line = 0;
    if (pc >= base && info.lineAt(rva, &file, &line) && !file.empty()) {
      text += " at ";
      text += shortPath(file);
      text += ':';
      text += std::to_string(line);
    }
    text += '\n';
    // The calls below main belong to the C runtime's start-up.
    if (function == "main" || function.starts_with("main(")) break;
  }
  if (text.empty()) text = "(no trace available)\n";
  return text;
}

}  // namespace jumpbot::platform
