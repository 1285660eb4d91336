// Tests of the line table reader: every version and offset size, damaged units left out.
#include "trace/dwarf_lines.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/bytes.h"

namespace jumpbot::trace {
namespace {

using test::ByteWriter;
using test::ExactBytes;

// Unit writes these into its header and Program::special encodes with them. A unit given another
// line range or opcode base would decode special opcodes differently from what special() was asked
// for.
constexpr int kLineBase = -5;
constexpr unsigned kLineRange = 14;
constexpr unsigned kOpcodeBase = 13;

// Attribute forms and content types of version 5 entry formats.
constexpr unsigned kPath = 1, kDirectoryIndex = 2, kMd5 = 5, kVendorContent = 0x2001;
// The reader knows all of these forms except kStrx1, which stands for a form whose size it cannot
// tell.
constexpr unsigned kString = 0x08, kLineStrp = 0x1F, kStrp = 0x0E, kUdata = 0x0F, kData1 = 0x0B,
                   kData2 = 0x05, kData8 = 0x07, kData16 = 0x1E, kBlock = 0x09, kStrx1 = 0x25;

// A line program, opcode by opcode.
class Program {
 public:
  // The length counts the sub-opcode and the address, so 9 for eight bytes. A size of 9 makes an
  // operand too wide for the reader.
  Program& setAddress(std::uint64_t address, std::size_t size = 8) {
    out_.u8(0).uleb(1 + size).u8(2).fixed(address, size);
    return *this;
  }
  // Length 1: the sub-opcode alone, without operand.
  Program& endSequence() {
    out_.u8(0).uleb(1).u8(1);
    return *this;
  }
  Program& copy() { return op(1); }
  Program& advancePc(std::uint64_t n) {
    out_.u8(2).uleb(n);
    return *this;
  }
  Program& advanceLine(std::int64_t n) {
    out_.u8(3).sleb(n);
    return *this;
  }
  Program& setFile(std::uint64_t n) {
    out_.u8(4).uleb(n);
    return *this;
  }
  Program& setColumn(std::uint64_t n) {
    out_.u8(5).uleb(n);
    return *this;
  }
  Program& constAddPc() { return op(8); }
  // The operand is two plain bytes, not LEB128, and the reader does not scale it by the minimum
  // instruction length.
  Program& fixedAdvancePc(std::uint16_t n) {
    out_.u8(9).u16(n);
    return *this;
  }
  // A special opcode: advance the address and the line, then add a row.
  Program& special(unsigned addressAdvance, int lineAdvance) {
    // The inverse of the reader's decoding: special(4, 2) is 7 + 14 * 4 + 13 = 76. The line
    // advance must lie from -5 to 8, or it spills into the address part, and the result must fit
    // one byte.
    return op(static_cast<unsigned>(lineAdvance - kLineBase) + kLineRange * addressAdvance +
              kOpcodeBase);
  }
  // Writes the bare opcode, so it suits only opcodes without operands.
  Program& op(unsigned opcode) {
    out_.u8(opcode);
    return *this;
  }
  Program& raw(std::string_view bytes) {
    out_.raw(bytes);
    return *this;
  }
  std::string bytes() const { return out_.bytes(); }

 private:
  ByteWriter out_;
};

// One unit of .debug_line. `names` is the header's directory and file part
// as the version has it; an empty `lengths` gives the standard opcode
// lengths.
struct Unit {
  // The fields go into the unit unchecked, so a test can set values the reader has to refuse.
  unsigned version = 5;
  bool offset64 = false;
  unsigned minimumLength = 1;
  unsigned lineRange = kLineRange;
  unsigned opcodeBase = kOpcodeBase;
  std::string names;
  std::string program;
  // Changes to the header's length field (the header's real length given).
  std::function<std::uint64_t(std::uint64_t)> headerLength = [](std::uint64_t n) { return n; };

  // Works from the inside out, since each length field must know the size of what follows it:
  // header first, then the body around it, then the unit length.
  std::string bytes() const {
    ByteWriter header;
    header.u8(minimumLength);
    if (version >= 4) header.u8(1);  // operations per instruction
    header.u8(1).u8(static_cast<std::uint8_t>(kLineBase)).u8(lineRange).u8(opcodeBase);
    // Operand counts of opcodes 1 to 12, so opcode i is at i - 1. The loop writes opcodeBase - 1
    // of them, and none for a base of 0 or 1.
    const unsigned lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    for (unsigned i = 1; i < opcodeBase; ++i) header.u8(i <= 12 ? lengths[i - 1] : 0);
    header.raw(names);

    ByteWriter body;
    body.u16(version);
    if (version >= 5) body.u8(8).u8(0);
    // The length counts from just after this field, so the version and the two size bytes of
    // version 5 are not part of it.
    body.fixed(headerLength(header.size()), offset64 ? 8 : 4);
    body.raw(header.bytes()).raw(program);

    ByteWriter unit;
    if (offset64) {
      // The 64-bit format: the marker, then the length in eight bytes. Offsets in the header widen
      // with it.
      unit.u32(0xFFFFFFFF).u64(body.size());
    } else {
      unit.u32(body.size());
    }
    return unit.raw(body.bytes()).bytes();
  }
};

// The directory and file lists of versions 2 to 4: names, then (for files)
// directory index, time and length.
std::string oldNames(const std::vector<std::string>& directories,
                     const std::vector<std::pair<std::string, unsigned>>& files) {
  // Both lists end with an empty string. Directories count from 1, so {"y.h", 1} names the first
  // one given, and 0 means the compilation directory, which these versions leave unnamed.
  ByteWriter out;
  for (const std::string& d : directories) out.cstring(d);
  out.u8(0);
  for (const auto& [name, directory] : files) out.cstring(name).uleb(directory).uleb(0).uleb(0);
  out.u8(0);
  return out.bytes();
}

// A lookup and what it must give: "file:line", or "" for none.
struct Expected {
  std::uint64_t address;
  std::string line;
};

// Turns "no line" into an empty string, so hits and misses go through the same comparison.
std::string describe(const std::optional<SourceLine>& line) {
  return line ? line->file + ":" + std::to_string(line->line) : "";
}

void expectLines(const LineTable& table, const std::vector<Expected>& cases,
                 const std::string& context = "") {
  // The context and the hexadecimal address tell which case of a table-driven test failed.
  for (const Expected& c : cases) {
    EXPECT_EQ(describe(lineAt(table, c.address)), c.line) << context << " at 0x" << std::hex
                                                         << c.address;
  }
}

TEST(DwarfLinesTest, ReadsAVersion5TableWithItsOpcodesAndPaths) {
  ByteWriter lineStrings;
  // Returns the offset where the string begins, taken before it is written. Each offset is made
  // together with its string, so the order in the pool does not matter.
  auto stringAtEnd = [&](std::string_view s) {
    const std::size_t at = lineStrings.size();
    lineStrings.cstring(s);
    return at;
  };
  ByteWriter names;
  names.u8(1).uleb(kPath).uleb(kLineStrp);  // directories: a path each
  // Directory 1 is relative and should come out as "/build/sub", joined to directory 0.
  names.uleb(2).u32(stringAtEnd("/build")).u32(stringAtEnd("sub"));
  // files: path, directory index, MD5 sum
  names.u8(3).uleb(kPath).uleb(kLineStrp).uleb(kDirectoryIndex).uleb(kUdata).uleb(kMd5).uleb(kData16);
  const std::string md5(16, 'm');
  // Version 5 numbers files from 0, but the file register starts at 1. A program that sets no file
  // therefore uses the second a.cc entry, which shares its path with the first.
  names.uleb(5);
  names.u32(stringAtEnd("a.cc")).uleb(0).raw(md5);  // 0, the unit's own file
  names.u32(stringAtEnd("a.cc")).uleb(0).raw(md5);
  names.u32(stringAtEnd("b.cc")).uleb(1).raw(md5);
  names.u32(stringAtEnd("/usr/include/c.h")).uleb(0).raw(md5);
  names.u32(stringAtEnd("d.cc")).uleb(7).raw(md5);  // no such directory

  Unit unit;
  unit.names = names.bytes();
  unit.program = Program()
                     // Sequences come in any order: this one begins where
                     // the next one ends.
                     .setAddress(0x1120)
                     .advanceLine(99)
                     .copy()                 // 0x1120 a.cc:100
                     .advancePc(0x10)
                     .endSequence()          // 0x1130
                     .setAddress(0x1000)
                     .copy()                 // 0x1000 a.cc:1
                     .special(4, 2)          // 0x1004 a.cc:3
                     .advanceLine(10)
                     .advancePc(8)
                     .setColumn(5)
                     .copy()                 // 0x100C a.cc:13
                     .setFile(2)
                     .constAddPc()           // + (255 - 13) / 14 = 17
                     .special(0, 1)          // 0x101D b.cc:14
                     .fixedAdvancePc(0x100)
                     .setFile(3)
                     .advanceLine(-13)
                     .copy()                 // 0x111D c.h:1
                     .setFile(4)
                     .special(1, 0)          // 0x111E d.cc:1
                     .setFile(9)
                     .special(1, 0)          // 0x111F, a file the header does not name
                     .advancePc(1)
                     .endSequence()          // 0x1120
                     // Code the linker dropped: its address is 0.
                     .setAddress(0)
                     .advancePc(0x1050)
                     .advanceLine(499)
                     .copy()
                     .advancePc(0x10)
                     .endSequence()
                     .bytes();

  const std::string section = unit.bytes();
  const ExactBytes exact(section);
  const ExactBytes exactStrings(lineStrings.bytes());
  const LineTable table = readLineTable({exact.view(), exactStrings.view(), {}});
  // 0x1050 shows that the dropped sequence leaves no trace, as it would have put a.cc:500 there.
  // At 0x1120 one sequence ends and another begins, and the beginning must win. 0x111F has a row
  // without a file name, so it gives nothing rather than the line before it.
  expectLines(table, {
                         {0x0FFF, ""},
                         {0x1000, "/build/a.cc:1"},
                         {0x1003, "/build/a.cc:1"},
                         {0x1004, "/build/a.cc:3"},
                         {0x100C, "/build/a.cc:13"},
                         {0x101D, "/build/sub/b.cc:14"},
                         {0x1050, "/build/sub/b.cc:14"},
                         {0x111D, "/usr/include/c.h:1"},
                         {0x111E, "d.cc:1"},
                         {0x111F, ""},
                         {0x1120, "/build/a.cc:100"},
                         {0x112F, "/build/a.cc:100"},
                         {0x1130, ""},
                         {0x9000, ""},
                     });
}

// A two-row program at 0x2000 in file 1, then file 2, for the version table.
std::string twoRows(unsigned fileOne = 1) {
  return Program()
      .setAddress(0x2000)
      .setFile(fileOne)
      .copy()
      .setFile(fileOne + 1)
      .special(2, 1)
      .advancePc(2)
      .endSequence()
      .bytes();
}

TEST(DwarfLinesTest, ReadsEveryVersionAndOffsetSize) {
  ByteWriter strings;
  strings.cstring("unused").cstring("x.cc").cstring("y.h");  // x.cc at 7, y.h at 12
  ByteWriter strpNames;  // version 5: paths in .debug_str, a two-byte directory, a block
  strpNames.u8(1).uleb(kPath).uleb(kString).uleb(2).cstring("/comp").cstring("/inc");
  strpNames.u8(3).uleb(kPath).uleb(kStrp).uleb(kDirectoryIndex).uleb(kData2);
  // The reader has no use for this content type but must still step over its value, whose size
  // comes from the block's own length.
  strpNames.uleb(kVendorContent).uleb(kBlock);
  // Two entries, with a block of three bytes and an empty one, so a wrongly skipped block would
  // shift the second entry.
  strpNames.uleb(2).u32(7).u16(0).uleb(3).raw("abc").u32(12).u16(1).uleb(0);
  ByteWriter wideNames;  // version 5, 64-bit: eight-byte offsets, data1 and data8
  wideNames.u8(1).uleb(kPath).uleb(kString).uleb(2).cstring("/comp").cstring("/inc");
  wideNames.u8(3).uleb(kPath).uleb(kStrp).uleb(kDirectoryIndex).uleb(kData1);
  wideNames.uleb(kVendorContent).uleb(kData8);
  // String offsets take eight bytes here because the unit is 64-bit; the data8 values have that
  // size in either format.
  wideNames.uleb(2).u64(7).u8(0).u64(0).u64(12).u8(1).u64(0);
  const std::string old = oldNames({"/inc"}, {{"x.cc", 0}, {"y.h", 1}});

  // The expected path of the first file differs by version: older tables do not name directory 0,
  // so x.cc stays bare, while version 5 gives "/comp" for it.
  const struct {
    unsigned version;
    bool offset64;
    unsigned minimumLength;
    std::string names;
    unsigned firstFile;
    std::string x;  // what file 1 (or 0) reads as
  } cases[] = {
      {2, false, 1, old, 1, "x.cc"},
      {3, false, 4, old, 1, "x.cc"},
      {4, false, 1, old, 1, "x.cc"},
      {4, true, 2, old, 1, "x.cc"},
      {5, false, 1, strpNames.bytes(), 0, "/comp/x.cc"},
      {5, true, 1, wideNames.bytes(), 0, "/comp/x.cc"},
  };
  for (const auto& c : cases) {
    Unit unit;
    unit.version = c.version;
    unit.offset64 = c.offset64;
    unit.minimumLength = c.minimumLength;
    unit.names = c.names;
    unit.program = twoRows(c.firstFile);
    const std::string section = unit.bytes();
    const LineTable table = readLineTable({section, {}, strings.bytes()});
    // Address advances scale with the minimum instruction length: at 4 the second row is at 0x2008
    // and the end at 0x2010.
    const std::uint64_t m = c.minimumLength;
    expectLines(table,
                {{0x2000, c.x + ":1"}, {0x2000 + 2 * m, "/inc/y.h:2"}, {0x2000 + 4 * m, ""}},
                "version " + std::to_string(c.version) + (c.offset64 ? " 64-bit" : ""));
  }
}

TEST(DwarfLinesTest, DamagedUnitsAreLeftOutAndTheRestIsRead) {
  // Each damaged unit describes 0x5000 (if it were read at all); a good unit
  // after it describes 0x2000.
  Unit good;
  // Without directories both files use index 0, so they read back as bare names.
  good.version = 4;
  good.names = oldNames({}, {{"x.cc", 0}, {"y.h", 0}});
  good.program = twoRows();
  const std::string goodBytes = good.bytes();
  // One row and no end. Cases add their own damaged tail to it, and the row must vanish with its
  // unfinished sequence.
  const std::string atFiveThousand = Program().setAddress(0x5000).copy().bytes();
  // Ends properly at 0x5004, so in cases that keep this program only the changed header can hide
  // 0x5000.
  const std::string complete = atFiveThousand + Program().advancePc(4).endSequence().bytes();

  // Starts from a copy of the good unit each time, so a case holds just the damage it names and
  // cases cannot affect each other.
  auto damaged = [&](const std::function<void(Unit*)>& change) {
    Unit unit = good;
    unit.program = complete;
    change(&unit);
    return unit.bytes();
  };
  ByteWriter endlessEntries;  // version 5 directories with no attributes, 2^63 of them
  // No attributes means no bytes per entry, so reading would never run out of input and the count
  // alone would keep the loop going.
  endlessEntries.u8(0).uleb(std::uint64_t{1} << 63);
  ByteWriter unknownForm;
  // One attribute, a path in the unknown form, and one entry of one byte.
  unknownForm.u8(1).uleb(kPath).uleb(kStrx1).uleb(1).u8(0);
  const struct {
    const char* what;
    std::string unit;
  } cases[] = {
      {"version 1", damaged([](Unit* u) { u->version = 1; })},
      {"version 6", damaged([](Unit* u) { u->version = 6; })},
      {"header past the unit",
       damaged([](Unit* u) { u->headerLength = [](std::uint64_t) { return 0xFFFFFF; }; })},
      {"header shorter than its file names",
       damaged([](Unit* u) { u->headerLength = [](std::uint64_t n) { return n - 3; }; })},
      {"line range 0", damaged([](Unit* u) { u->lineRange = 0; })},
      {"opcode base 0", damaged([](Unit* u) { u->opcodeBase = 0; })},
      {"unknown attribute form",
       damaged([&](Unit* u) {
         u->version = 5;
         u->names = unknownForm.bytes();
       })},
      {"entries without attributes",
       damaged([&](Unit* u) {
         u->version = 5;
         u->names = endlessEntries.bytes();
       })},
      {"directory list without its end", damaged([](Unit* u) { u->names = "/inc"; })},
      {"extended opcode of length 0",
       damaged([&](Unit* u) { u->program = atFiveThousand + std::string("\0\0\1", 3); })},
      {"extended opcode past the unit",
       damaged([&](Unit* u) { u->program = atFiveThousand + std::string("\0\x7F\1", 3); })},
      {"address wider than 64 bits",
       damaged([&](Unit* u) {
         u->program = Program().setAddress(0x5000, 9).copy().advancePc(4).endSequence().bytes();
       })},
      {"number of more than 64 bits",
       damaged([&](Unit* u) {
         // The operand has ten bytes with the continuation bit set, which use up all the shifts
         // below 64. The failed read moves the reader to the end, so the end of sequence after it
         // is never seen.
         u->program = atFiveThousand + "\x02" + std::string(10, '\x80') + "\x01" +
                      Program().endSequence().bytes();
       })},
      {"number cut off", damaged([&](Unit* u) { u->program = atFiveThousand + "\x02\x80"; })},
      {"sequence without its end", damaged([&](Unit* u) { u->program = atFiveThousand; })},
  };
  for (const auto& c : cases) {
    // The damaged unit comes first, so finding 0x2000 proves the reader got past it by its length
    // field.
    const std::string section = c.unit + goodBytes;
    const ExactBytes exact(section);
    const LineTable table = readLineTable({exact.view(), {}, {}});
    expectLines(table, {{0x5000, ""}, {0x2000, "x.cc:1"}, {0x2002, "y.h:2"}}, c.what);
  }

  // A length past the section's end stops the reading; the units before it
  // stay.
  const std::string cut = good.bytes();
  // These come after the good unit, since nothing behind a bad length can be located. The last one
  // checks that a huge length is compared with the bytes left without overflowing.
  const std::string lengths[] = {
      cut.substr(0, cut.size() - 1),                 // 32-bit length, unit cut short
      std::string("\xFF\xFF\xFF\xFF\x10\0\0", 7),    // 64-bit length cut off
      std::string("\xFF\xFF\xFF\xFF", 4) + std::string(8, '\xFF'),  // 2^64 - 1 bytes
  };
  for (const std::string& tail : lengths) {
    const std::string section = goodBytes + tail;
    const ExactBytes exact(section);
    const LineTable table = readLineTable({exact.view(), {}, {}});
    expectLines(table, {{0x2000, "x.cc:1"}, {0x2002, "y.h:2"}}, "damaged length");
  }
}

}  // namespace
}  // namespace jumpbot::trace
