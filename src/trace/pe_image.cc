// The PE/COFF reader: headers, sections and the COFF symbol table's functions.
#include "trace/pe_image.h"

#include <algorithm>
#include <charconv>

#include "trace/byte_reader.h"

namespace jumpbot::trace {

namespace {

constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNtHeaderOffsetField = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;
constexpr std::uint64_t kMagicPe32 = 0x10B;
constexpr std::uint64_t kMagicPe32Plus = 0x20B;
constexpr unsigned char kClassExternal = 2;  // IMAGE_SYM_CLASS_EXTERNAL
constexpr unsigned char kClassStatic = 3;    // IMAGE_SYM_CLASS_STATIC

// A name in a fixed-size field, ended early by a NUL when shorter.
std::string paddedName(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

// The string table follows the symbol table and begins with its own length;
// it holds the long names of symbols and sections. Empty when absent.
std::string_view stringTable(std::string_view file, std::uint64_t symbolOffset,
                             std::uint64_t symbolCount) {
  if (symbolOffset == 0) return {};
  const std::uint64_t offset = symbolOffset + symbolCount * kSymbolSize;
  if (offset > file.size() || file.size() - offset < 4) return {};
  const std::string_view rest = file.substr(static_cast<std::size_t>(offset));
  ByteReader size(rest);
  return rest.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(size.fixed(4), rest.size())));
}

// A section name: eight bytes, or "/<decimal offset>" into the string table.
std::string sectionName(std::string_view field, std::string_view strings) {
  std::string name = paddedName(field);
  if (!name.starts_with("/")) return name;
  std::uint64_t offset = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + 1, end, offset);
  if (error != std::errc() || stop != end) return std::string();
  return std::string(stringAt(strings, offset));
}

// The functions that the symbol table names, in table order.
std::vector<PeFunction> readFunctions(std::string_view file, std::uint64_t symbolOffset,
                                      std::uint64_t symbolCount, std::string_view strings,
                                      const std::vector<PeSection>& sections) {
  std::vector<PeFunction> functions;
  if (symbolOffset == 0 || symbolOffset > file.size() ||
      symbolCount > (file.size() - symbolOffset) / kSymbolSize) {
    return functions;
  }
  const std::string_view table =
      file.substr(static_cast<std::size_t>(symbolOffset),
                  static_cast<std::size_t>(symbolCount * kSymbolSize));
  for (std::size_t i = 0; i < symbolCount; ++i) {
    const std::string_view entry = table.substr(i * kSymbolSize, kSymbolSize);
    ByteReader symbol(entry);
    const std::uint32_t nameHead = static_cast<std::uint32_t>(symbol.fixed(4));
    const std::uint64_t nameOffset = symbol.fixed(4);
    const std::uint64_t value = symbol.fixed(4);
    const auto section = static_cast<std::int16_t>(symbol.fixed(2));
    const std::uint64_t type = symbol.fixed(2);
    const auto storageClass = static_cast<unsigned char>(symbol.fixed(1));
    i += static_cast<std::size_t>(symbol.fixed(1));  // auxiliary records follow
    // Functions (derived type 2) of this image, global or file-local.
    if ((type & 0x30) != 0x20 || section <= 0 ||
        static_cast<std::size_t>(section) > sections.size()) {
      continue;
    }
    if (storageClass != kClassExternal && storageClass != kClassStatic) continue;
    // A name of more than eight bytes lies in the string table, marked by
    // four zero bytes.
    std::string name = nameHead == 0 ? std::string(stringAt(strings, nameOffset))
                                     : paddedName(entry.substr(0, 8));
    if (name.empty()) continue;
    const PeSection& s = sections[static_cast<std::size_t>(section) - 1];
    functions.push_back({s.rva + value, s.rva + s.size, std::move(name)});
  }
  return functions;
}

}  // namespace

std::optional<PeImage> readPeImage(std::string_view file) {
  if (file.size() < kDosHeaderSize) return std::nullopt;
  ByteReader dos(file.substr(kNtHeaderOffsetField));
  const std::uint64_t ntOffset = dos.fixed(4);
  if (ntOffset > file.size() || file.size() - ntOffset < 4 + kFileHeaderSize ||
      file.substr(static_cast<std::size_t>(ntOffset), 4) != std::string_view("PE\0\0", 4)) {
    return std::nullopt;
  }

  ByteReader header(file.substr(static_cast<std::size_t>(ntOffset) + 4));
  header.skip(2);  // machine
  const std::size_t sectionCount = static_cast<std::size_t>(header.fixed(2));
  header.skip(4);  // time stamp
  const std::uint64_t symbolOffset = header.fixed(4);
  const std::uint64_t symbolCount = header.fixed(4);
  const std::uint64_t optionalSize = header.fixed(2);
  header.skip(2);  // characteristics

  PeImage image;
  ByteReader optional(header.rest());
  const std::uint64_t magic = optional.fixed(2);
  if (magic == kMagicPe32Plus) {
    optional.skip(22);
    image.imageBase = optional.fixed(8);
  } else if (magic == kMagicPe32) {
    optional.skip(26);
    image.imageBase = optional.fixed(4);
  } else {
    return std::nullopt;
  }
  // The fields read must lie inside the optional header, and the section
  // table after it inside the file.
  if (optional.failed() || optional.offset() > optionalSize || optionalSize > header.left()) {
    return std::nullopt;
  }

  const std::string_view strings = stringTable(file, symbolOffset, symbolCount);
  ByteReader table(header.rest().substr(static_cast<std::size_t>(optionalSize)));
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::string_view entry = table.bytes(kSectionHeaderSize);
    if (table.failed()) return std::nullopt;
    ByteReader fields(entry.substr(8));
    const std::uint64_t virtualSize = fields.fixed(4);
    const std::uint64_t rva = fields.fixed(4);
    const std::uint64_t rawSize = fields.fixed(4);
    const std::uint64_t rawOffset = fields.fixed(4);
    PeSection section;
    section.name = sectionName(entry.substr(0, 8), strings);
    section.rva = rva;
    section.size = std::max(virtualSize, rawSize);
    // The file holds the initialised part only; a virtual size below the raw
    // one leaves out the file alignment's padding.
    const std::uint64_t stored = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
    if (rawOffset < file.size()) {
      section.bytes = file.substr(static_cast<std::size_t>(rawOffset),
                                  static_cast<std::size_t>(std::min<std::uint64_t>(
                                      stored, file.size() - rawOffset)));
    }
    image.sections.push_back(std::move(section));
  }

  image.functions = readFunctions(file, symbolOffset, symbolCount, strings, image.sections);
  std::sort(image.functions.begin(), image.functions.end(),
            [](const PeFunction& a, const PeFunction& b) { return a.rva < b.rva; });
  return image;
}

std::string_view sectionBytes(const PeImage& image, std::string_view name) {
  for (const PeSection& s : image.sections) {
    if (s.name == name) return s.bytes;
  }
  return {};
}

std::string_view functionAt(const std::vector<PeFunction>& functions, std::uint64_t rva) {
  auto after = std::upper_bound(functions.begin(), functions.end(), rva,
                                [](std::uint64_t a, const PeFunction& f) { return a < f.rva; });
  if (after == functions.begin()) return {};
  const PeFunction& f = *(after - 1);
  if (rva >= f.sectionEnd) return {};
  return f.name;
}

}  // namespace jumpbot::trace
