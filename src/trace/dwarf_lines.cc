// The DWARF line table reader: every unit's programs run into rows by address.
#include "trace/dwarf_lines.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "trace/byte_reader.h"

namespace jumpbot::trace {

namespace {

// Attribute forms of version 5 directory and file entries.
constexpr std::uint64_t kFormBlock = 0x09;
constexpr std::uint64_t kFormData1 = 0x0B;
constexpr std::uint64_t kFormData2 = 0x05;
constexpr std::uint64_t kFormData4 = 0x06;
constexpr std::uint64_t kFormData8 = 0x07;
constexpr std::uint64_t kFormData16 = 0x1E;
constexpr std::uint64_t kFormLineStrp = 0x1F;
constexpr std::uint64_t kFormString = 0x08;
constexpr std::uint64_t kFormStrp = 0x0E;
constexpr std::uint64_t kFormUdata = 0x0F;
// Their content types.
constexpr std::uint64_t kContentPath = 1;
constexpr std::uint64_t kContentDirectoryIndex = 2;

// Standard and extended opcodes of the line program.
enum : unsigned {
  kExtended = 0,
  kCopy = 1,
  kAdvancePc = 2,
  kAdvanceLine = 3,
  kSetFile = 4,
  kSetColumn = 5,
  kNegateStatement = 6,
  kSetBasicBlock = 7,
  kConstAddPc = 8,
  kFixedAdvancePc = 9,
  kSetPrologueEnd = 10,
  kSetEpilogueBegin = 11,
};
// Numbered apart from the standard opcodes: these follow the length of an extended opcode, so 1
// here ends a sequence while a plain 1 is kCopy.
constexpr unsigned kEndSequence = 1;
constexpr unsigned kSetAddress = 2;

// An absolute name, with a leading slash or backslash or a drive colon as second character,
// ignores the directory. Otherwise "/build" and "a.cc" give "/build/a.cc", and a separator already
// there is not doubled.
std::string joined(std::string_view directory, std::string_view name) {
  const bool absolute =
      name.starts_with("/") || name.starts_with("\\") || (name.size() > 1 && name[1] == ':');
  if (directory.empty() || absolute) return std::string(name);
  std::string path(directory);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

// Builds a LineTable unit by unit.
class LineTableReader {
 public:
  explicit LineTableReader(const DwarfLineSections& sections) : sections_(sections) {}

  // Callable on a temporary only, because it moves the table out and leaves the reader spent.
  LineTable read() && {
    ByteReader units(sections_.lines);
    while (!units.atEnd()) {
      std::uint64_t length = units.fixed(4);
      const bool offset64 = length == 0xFFFFFFFF;
      // The value 0xFFFFFFFF is no length but announces the 64-bit format, whose real length
      // follows in eight bytes.
      if (offset64) length = units.fixed(8);
      const std::string_view unit = units.bytes(length);
      // Failure is sticky, so one check covers all the reads above. Without a good length the next
      // unit cannot be found, hence the stop.
      if (units.failed()) break;
      readUnit(unit, offset64);
    }
    // Lookups take the last row at an address. Stability keeps the latest row of a sequence last,
    // and putting ends first lets a sequence that starts where another stops win.
    std::stable_sort(table_.rows.begin(), table_.rows.end(),
                     [](const LineTable::Row& a, const LineTable::Row& b) {
                       if (a.address != b.address) return a.address < b.address;
                       return a.endOfSequence && !b.endOfSequence;
                     });
    return std::move(table_);
  }

 private:
  // Interns a file path for the rows.
  std::uint32_t fileIndex(const std::string& path) {
    // The next free index is offered as the id, so an id always equals the path's position in
    // table_.files; a known path keeps its old one.
    const auto [at, added] =
        fileIds_.try_emplace(path, static_cast<std::uint32_t>(table_.files.size()));
    if (added) table_.files.push_back(path);
    return at->second;
  }

  // Reads one attribute value of a version 5 directory or file entry: a text
  // for paths, a number for indices; the rest is passed over. False for a
  // form it does not know, whose size it cannot tell.
  bool readForm(ByteReader* in, std::uint64_t form, bool offset64, std::string* text,
                std::uint64_t* number) const {
    const std::size_t offsetSize = offset64 ? 8 : 4;
    // True means only that the form is known. A read past the end still returns true and shows in
    // in->failed(), which the callers check.
    switch (form) {
      case kFormString:
        *text = std::string(in->string());
        return true;
      case kFormLineStrp:
        *text = std::string(stringAt(sections_.lineStrings, in->fixed(offsetSize)));
        return true;
      case kFormStrp:
        *text = std::string(stringAt(sections_.strings, in->fixed(offsetSize)));
        return true;
      case kFormData1:
        *number = in->fixed(1);
        return true;
      case kFormData2:
        *number = in->fixed(2);
        return true;
      case kFormData4:
        *number = in->fixed(4);
        return true;
      case kFormData8:
        *number = in->fixed(8);
        return true;
      case kFormUdata:
        *number = in->unsignedLeb();
        return true;
      case kFormData16:  // an MD5 sum
        in->skip(16);
        return true;
      case kFormBlock:
        in->skip(in->unsignedLeb());
        return true;
      default:
        return false;
    }
  }

  // The file paths of one unit's header, read after its standard opcode
  // lengths, by file number; false when they cannot be read.
  bool readFileNames(ByteReader* in, unsigned version, bool offset64,
                     std::vector<std::uint32_t>* files) {
    std::vector<std::string> directories;
    if (version < 5) {
      directories.emplace_back();  // 0: the compilation directory, not named here
      for (;;) {
        const std::string_view directory = in->string();
        // string() is empty both on failure and at the list's closing NUL, so failure has to be
        // tested first.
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
        // Directory 0 is the empty string and an index past the list is treated alike: the name
        // then stands alone.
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
      // Entries of no attributes take no bytes: a count of them is no list.
      if (format.empty() && count != 0) return false;
      // The count comes from the file and may be huge. Each known form takes at least one byte, so
      // the failure test ends the loop soon after the header runs out.
      for (std::uint64_t i = 0; i < count && !in->failed(); ++i) {
        std::string path;
        std::uint64_t directory = 0;
        for (const auto& [content, form] : format) {
          std::string text;
          std::uint64_t number = 0;
          if (!readForm(in, form, offset64, &text, &number)) return false;
          // Values of other content types are read just to move past them.
          if (content == kContentPath) path = text;
          if (content == kContentDirectoryIndex) directory = number;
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

  // Reads one unit, its length field already taken.
  void readUnit(std::string_view unit, bool offset64) {
    ByteReader in(unit);
    const unsigned version = static_cast<unsigned>(in.fixed(2));
    if (version < 2 || version > 5) return;
    if (version >= 5) in.skip(2);  // address size, segment selector size
    const std::uint64_t headerLength = in.fixed(offset64 ? 8 : 4);
    // A reader of its own keeps header parsing inside the stated length, and the program starts
    // right after that length however much of the header is parsed.
    ByteReader header(in.bytes(headerLength));
    if (in.failed()) return;
    ByteReader program(in.rest());

    const unsigned minimumLength = static_cast<unsigned>(header.fixed(1));
    if (version >= 4) header.skip(1);  // operations per instruction
    header.skip(1);                    // default of is_stmt
    // The byte is signed: 0xFB means -5.
    const int lineBase = static_cast<signed char>(header.fixed(1));
    const unsigned lineRange = static_cast<unsigned>(header.fixed(1));
    const unsigned opcodeBase = static_cast<unsigned>(header.fixed(1));
    // lineRange is a divisor below, and with an opcode base of 0 even the 0 that introduces
    // extended opcodes would count as special.
    if (lineRange == 0 || opcodeBase == 0 || header.failed()) return;
    // Indexed by opcode, with slot 0 unused: a base of 13 brings 12 counts.
    std::vector<unsigned> argumentCounts(opcodeBase);
    for (unsigned i = 1; i < opcodeBase; ++i) {
      argumentCounts[i] = static_cast<unsigned>(header.fixed(1));
    }
    std::vector<std::uint32_t> files;
    if (!readFileNames(&header, version, offset64, &files)) return;

    // Rows wait here until their sequence ends; an early return discards them but not the
    // sequences already in the table.
    std::vector<LineTable::Row> sequence;
    bool valid = true;  // false for code the linker dropped (address 0)
    std::uint64_t address = 0;
    std::uint64_t file = 1;
    std::uint64_t line = 1;  // wraps like the machine's registers on damaged input
    auto emit = [&](bool end) {
      if (!valid) return;
      // A file number outside the list still yields a row, with an empty path. Leaving the row out
      // would let the previous one stretch over its addresses.
      const std::uint32_t id =
          file < files.size() ? files[static_cast<std::size_t>(file)] : fileIndex("");
      sequence.push_back({address, static_cast<unsigned>(line), id, end});
    };
    while (!program.atEnd()) {
      const unsigned opcode = static_cast<unsigned>(program.fixed(1));
      // With opcode base 13, line range 14 and line base -5, opcode 76 gives 63: the address moves
      // by 63 / 14 = 4 units and the line by -5 + 63 % 14 = 2. A negative step works through
      // unsigned wraparound.
      if (opcode >= opcodeBase) {
        const unsigned adjusted = opcode - opcodeBase;
        address += static_cast<std::uint64_t>(adjusted / lineRange) * minimumLength;
        line += static_cast<std::uint64_t>(lineBase + static_cast<int>(adjusted % lineRange));
        emit(false);
        continue;
      }
      switch (opcode) {
        case kExtended: {
          const std::uint64_t size = program.unsignedLeb();
          // Confining the operation to its own bytes leaves the program at the next opcode even
          // when the sub-opcode is not handled.
          ByteReader operation(program.bytes(size));
          if (size == 0 || program.failed()) return;
          const unsigned sub = static_cast<unsigned>(operation.fixed(1));
          if (sub == kEndSequence) {
            // Rows at the end address cover nothing; an empty sequence is
            // left out altogether.
            while (!sequence.empty() && sequence.back().address >= address) sequence.pop_back();
            if (!sequence.empty()) {
              emit(true);
              table_.rows.insert(table_.rows.end(), sequence.begin(), sequence.end());
            }
            // Each sequence starts from fresh registers, and one dropped for address 0 must not
            // silence the next.
            sequence.clear();
            address = 0;
            file = 1;
            line = 1;
            valid = true;
          } else if (sub == kSetAddress) {
            address = operation.fixed(operation.left());
            if (operation.failed()) return;  // wider than 64 bits
            // Stays false until the sequence ends, so no later row of it is emitted.
            if (address == 0) valid = false;
          }
          break;
        }
        case kCopy:
          emit(false);
          break;
        case kAdvancePc:
          // Counted in instruction units: with a minimum length of 4, an operand of 2 adds 8
          // bytes. kFixedAdvancePc below adds its operand unscaled.
          address += program.unsignedLeb() * minimumLength;
          break;
        case kAdvanceLine:
          line += static_cast<std::uint64_t>(program.signedLeb());
          break;
        case kSetFile:
          file = program.unsignedLeb();
          break;
        case kSetColumn:
          // Columns are not kept, but the operand must be consumed or it would be taken for an
          // opcode.
          program.unsignedLeb();
          break;
        case kNegateStatement:
        case kSetBasicBlock:
        case kSetPrologueEnd:
        case kSetEpilogueBegin:
          break;
        // Advances the address as special opcode 255 would, without a row or line change: (255 -
        // 13) / 14 = 17 units.
        case kConstAddPc:
          address += static_cast<std::uint64_t>((255 - opcodeBase) / lineRange) * minimumLength;
          break;
        case kFixedAdvancePc:
          address += program.fixed(2);
          break;
        default:
          // The header's counts let unknown standard opcodes be passed over; the opcode is below
          // opcodeBase here, so the index is in range.
          for (unsigned i = 0; i < argumentCounts[opcode]; ++i) program.unsignedLeb();
          break;
      }
    }
    // A sequence without its end covers no known range and is dropped.
  }

  DwarfLineSections sections_;
  LineTable table_;
  // Shared by all units, so a path named in several of them gets one id.
  std::unordered_map<std::string, std::uint32_t> fileIds_;
};

}  // namespace

LineTable readLineTable(const DwarfLineSections& sections) {
  return LineTableReader(sections).read();
}

std::optional<SourceLine> lineAt(const LineTable& table, std::uint64_t address) {
  // Finds the first row beyond the address; the row before it covers the address. With rows at
  // 0x1000 and 0x1004, 0x1003 belongs to the first.
  auto after = std::upper_bound(
      table.rows.begin(), table.rows.end(), address,
      [](std::uint64_t a, const LineTable::Row& r) { return a < r.address; });
  if (after == table.rows.begin()) return std::nullopt;
  const LineTable::Row& row = *(after - 1);
  // An end row before the address means it lies in a gap between sequences or past the last one.
  if (row.endOfSequence || row.file >= table.files.size() || table.files[row.file].empty()) {
    return std::nullopt;
  }
  return SourceLine{table.files[row.file], row.line};
}

}  // namespace jumpbot::trace
