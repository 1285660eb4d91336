// Tests of the PE/COFF reader on built byte fixtures, whole and damaged.
#include "trace/pe_image.h"

#include <gtest/gtest.h>

#include "testing/bytes.h"

namespace jumpbot::trace {
namespace {

using test::ByteWriter;
using test::ExactBytes;

// Where the fixture's fields lie.
constexpr std::size_t kNtOffset = 0x40;
constexpr std::size_t kFileHeader = kNtOffset + 4;
constexpr std::size_t kSymbolOffsetField = kFileHeader + 8;
constexpr std::size_t kSymbolCountField = kFileHeader + 12;
constexpr std::size_t kOptionalSizeField = kFileHeader + 16;
constexpr std::size_t kOptionalHeader = kFileHeader + 20;
constexpr std::size_t kOptionalSize = 240;  // what the GNU linker writes for PE32+
constexpr std::size_t kSectionTable = kOptionalHeader + kOptionalSize;

struct SectionSpec {
  std::string name;  // eight bytes at most, or "/<offset>"
  std::uint32_t virtualSize, rva, rawSize, rawOffset;
};

struct SymbolSpec {
  std::string name;  // more than eight bytes go to the string table
  std::uint32_t value;
  std::int16_t section;
  std::uint16_t type;
  std::uint8_t storageClass;
  std::uint8_t auxiliaryCount = 0;
};

constexpr std::uint16_t kFunction = 0x20;
constexpr std::uint8_t kExternal = 2, kStatic = 3, kLabel = 6, kFile = 103;

// A PE32+ image as the GNU linker lays one out: DOS header, signature, file
// and optional headers, section table, section contents, then the symbol
// table with the string table after it. Auxiliary records are 18 bytes that
// look like a function symbol "aux", which the reader must pass over.
struct PeFixture {
  std::uint16_t magic = 0x20B;
  std::uint64_t imageBase = 0x140000000;
  std::vector<SectionSpec> sections;
  std::string sectionData;  // placed at kDataOffset
  std::vector<SymbolSpec> symbols;
  std::string extraStrings;  // appended to the string table (for section names)

  static constexpr std::size_t kDataOffset = 0x400;

  std::string bytes() const {
    std::string strings = extraStrings;
    auto stringOffset = [&](const std::string& s) {
      const std::size_t at = 4 + strings.size();
      strings += s;
      strings += '\0';
      return at;
    };
    ByteWriter symbolTable;
    std::uint32_t records = 0;
    for (const SymbolSpec& s : symbols) {
      if (s.name.size() > 8) {
        symbolTable.u32(0).u32(stringOffset(s.name));
      } else {
        symbolTable.raw(s.name).padTo(symbolTable.size() + 8 - s.name.size());
      }
      symbolTable.u32(s.value).u16(static_cast<std::uint16_t>(s.section)).u16(s.type);
      symbolTable.u8(s.storageClass).u8(s.auxiliaryCount);
      ++records;
      for (int i = 0; i < s.auxiliaryCount; ++i, ++records) {
        symbolTable.raw(std::string("aux\0\0\0\0\0", 8)).u32(0).u16(1).u16(kFunction);
        symbolTable.u8(kExternal).u8(0);
      }
    }

    ByteWriter out;
    out.raw("MZ").padTo(0x3C).u32(kNtOffset).padTo(kNtOffset);
    out.raw(std::string("PE\0\0", 4));
    const std::size_t symbolOffset = kDataOffset + sectionData.size();
    out.u16(0x8664).u16(sections.size()).u32(0).u32(symbols.empty() ? 0 : symbolOffset);
    out.u32(records).u16(kOptionalSize).u16(0x22);
    out.u16(magic);
    if (magic == 0x20B) {
      out.padTo(kOptionalHeader + 24).u64(imageBase);
    } else {
      out.padTo(kOptionalHeader + 28).u32(imageBase);
    }
    out.padTo(kSectionTable);
    for (const SectionSpec& s : sections) {
      out.raw(s.name).padTo(out.size() + 8 - s.name.size());
      out.u32(s.virtualSize).u32(s.rva).u32(s.rawSize).u32(s.rawOffset).padTo(out.size() + 16);
    }
    out.padTo(kDataOffset).raw(sectionData);
    out.raw(symbolTable.bytes()).u32(4 + strings.size()).raw(strings);
    return out.bytes();
  }
};

// Two sections with contents (one with a long name), one without, and a
// symbol table of every kind the reader must keep or pass over, out of
// address order.
PeFixture sampleImage() {
  PeFixture pe;
  pe.extraStrings = std::string(".debug_line\0", 12);  // at offset 4
  pe.sections = {
      {".text", 0x180, 0x1000, 0x200, PeFixture::kDataOffset},
      {"/4", 0x6, 0x3000, 0x200, PeFixture::kDataOffset + 0x200},
      {".bss", 0x500, 0x4000, 0, 0},
  };
  pe.sectionData = std::string(0x200, 'T') + "LINES!" + std::string(0x1FA, '\0');
  pe.symbols = {
      {"_ZN7jumpbot13captureScreenEv", 0x80, 1, kFunction, kStatic},
      {"main", 0x10, 1, kFunction, kExternal, 1},
      {"data", 0x20, 1, 0, kExternal},              // not a function
      {"label", 0x30, 1, kFunction, kLabel},        // neither global nor file-local
      {"file.cc", 0, -2, 0, kFile, 0},              // debugging symbol
      {"import", 0, 0, kFunction, kExternal},       // undefined
      {"absolute", 0x40, -1, kFunction, kExternal},  // absolute value
      {"beyond", 0x40, 4, kFunction, kExternal},    // no such section
      {"bssfunc", 0x8, 3, kFunction, kExternal},
  };
  return pe;
}

TEST(PeImageTest, ReadsTheBaseTheSectionsAndTheFunctions) {
  const std::string file = sampleImage().bytes();
  const ExactBytes exact(file);
  const std::optional<PeImage> image = readPeImage(exact.view());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->imageBase, 0x140000000u);

  ASSERT_EQ(image->sections.size(), 3u);
  EXPECT_EQ(image->sections[0].name, ".text");
  EXPECT_EQ(image->sections[0].rva, 0x1000u);
  EXPECT_EQ(image->sections[0].size, 0x200u);
  // The virtual size cuts off the file alignment's padding.
  EXPECT_EQ(image->sections[0].bytes, std::string(0x180, 'T'));
  EXPECT_EQ(image->sections[1].name, ".debug_line");
  EXPECT_EQ(sectionBytes(*image, ".debug_line"), "LINES!");
  EXPECT_EQ(image->sections[2].size, 0x500u);
  EXPECT_TRUE(image->sections[2].bytes.empty());
  EXPECT_TRUE(sectionBytes(*image, ".debug_str").empty());

  std::vector<std::pair<std::uint64_t, std::string>> functions;
  for (const PeFunction& f : image->functions) functions.emplace_back(f.rva, f.name);
  EXPECT_EQ(functions, (std::vector<std::pair<std::uint64_t, std::string>>{
                           {0x1010, "main"},
                           {0x1080, "_ZN7jumpbot13captureScreenEv"},
                           {0x4008, "bssfunc"}}));
}

TEST(PeImageTest, FunctionAtTakesTheLastFunctionBeforeWithinItsSection) {
  const std::optional<PeImage> image = readPeImage(sampleImage().bytes());
  ASSERT_TRUE(image.has_value());
  const struct {
    std::uint64_t rva;
    std::string_view name;
  } cases[] = {
      {0x100F, ""},  // before the first function
      {0x1010, "main"},
      {0x107F, "main"},
      {0x1080, "_ZN7jumpbot13captureScreenEv"},
      {0x11FF, "_ZN7jumpbot13captureScreenEv"},
      {0x1200, ""},  // past the end of .text
      {0x3000, ""},
      {0x44FF, "bssfunc"},
      {0x4500, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(functionAt(image->functions, c.rva), c.name) << std::hex << c.rva;
  }
}

TEST(PeImageTest, ReadsThe32BitBase) {
  PeFixture pe = sampleImage();
  pe.magic = 0x10B;
  pe.imageBase = 0x400000;
  const std::optional<PeImage> image = readPeImage(pe.bytes());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->imageBase, 0x400000u);
  EXPECT_EQ(image->functions.size(), 3u);
}

TEST(PeImageTest, DamagedHeadersFailCleanly) {
  const std::string good = sampleImage().bytes();
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"shorter than the DOS header", good.substr(0, 0x3F)},
      {"signature past the end", [&] {
         std::string f = good.substr(0, 0x40);
         test::patch(&f, 0x3C, 0x40, 4);
         return f;
       }()},
      {"header offset far past the end", [&] {
         std::string f = good;
         test::patch(&f, 0x3C, 0xFFFFFFFF, 4);
         return f;
       }()},
      {"no signature", [&] {
         std::string f = good;
         f[kNtOffset + 2] = 'X';
         return f;
       }()},
      {"file header cut", good.substr(0, kFileHeader + 10)},
      {"optional header cut", good.substr(0, kOptionalHeader + 20)},
      {"unknown optional header", [&] {
         std::string f = good;
         test::patch(&f, kOptionalHeader, 0x107, 2);
         return f;
       }()},
      {"optional header longer than the file", [&] {
         std::string f = good;
         test::patch(&f, kOptionalSizeField, 0xFFFF, 2);
         return f.substr(0, kSectionTable + 100);
       }()},
      {"optional header shorter than its fields", [&] {
         std::string f = good;
         test::patch(&f, kOptionalSizeField, 16, 2);
         return f;
       }()},
      {"section table cut", good.substr(0, kSectionTable + 2 * 40 + 39)},
  };
  for (const auto& c : cases) {
    const ExactBytes exact(c.file);
    EXPECT_FALSE(readPeImage(exact.view()).has_value()) << c.what;
  }
}

TEST(PeImageTest, DamagedTablesLeaveOutWhatTheyCannotName) {
  PeFixture pe = sampleImage();
  const std::string good = pe.bytes();
  const std::size_t symbolOffset = PeFixture::kDataOffset + pe.sectionData.size();

  // A symbol table outside the file, or longer than it, names nothing.
  for (const auto& [field, value] : {std::pair{kSymbolOffsetField, std::uint64_t{0xFFFFFFF0}},
                                     std::pair{kSymbolCountField, std::uint64_t{0xFFFFFFFF}}}) {
    std::string file = good;
    test::patch(&file, field, value, 4);
    const ExactBytes exact(file);
    const std::optional<PeImage> image = readPeImage(exact.view());
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->functions.empty());
    EXPECT_EQ(image->sections.size(), 3u);
  }

  // A long name whose offset lies past the string table, and a last symbol
  // whose auxiliary records would run past the table's end.
  {
    std::string file = good;
    test::patch(&file, symbolOffset + 4, 0x7FFFFFFF, 4);  // the first symbol's name offset
    const std::size_t records = pe.symbols.size() + 1;        // main has one auxiliary record
    file[symbolOffset + (records - 1) * 18 + 17] = static_cast<char>(200);
    const ExactBytes exact(file);
    const std::optional<PeImage> image = readPeImage(exact.view());
    ASSERT_TRUE(image.has_value());
    std::vector<std::string> names;
    for (const PeFunction& f : image->functions) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"main", "bssfunc"}));
  }

  // Section contents past the end of the file are empty or cut; long section
  // names that cannot be resolved are empty.
  {
    PeFixture damaged = sampleImage();
    damaged.sections[0].rawOffset = 0x7FFFFFFF;
    damaged.sections[1].name = "/999";
    damaged.sections.push_back({"/x", 0, 0x5000, 0, 0});
    damaged.sections[1].rawOffset = static_cast<std::uint32_t>(damaged.bytes().size() - 3);
    const std::string file = damaged.bytes();
    const ExactBytes exact(file);
    const std::optional<PeImage> image = readPeImage(exact.view());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->sections.size(), 4u);
    EXPECT_TRUE(image->sections[0].bytes.empty());
    EXPECT_EQ(image->sections[1].name, "");
    EXPECT_EQ(image->sections[1].bytes, file.substr(file.size() - 3));
    EXPECT_EQ(image->sections[3].name, "");
  }
}

}  // namespace
}  // namespace jumpbot::trace
