// A reader of DWARF line tables, which map addresses to source files and lines.
#pragma once

// A reader of DWARF line tables (the .debug_line section, versions 2 to 5,
// 32- and 64-bit), which map machine addresses to source files and lines.
// Plain byte parsing that runs on every platform; it never reads outside the
// sections it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jumpbot::trace {

// The sections a line table is read from. Version 5 tables keep their paths
// in .debug_line_str (or .debug_str); earlier ones in the table itself.
struct DwarfLineSections {
  std::string_view lines;        // .debug_line
  std::string_view lineStrings;  // .debug_line_str
  std::string_view strings;      // .debug_str
};

// The rows of every line table of a program, by address.
struct LineTable {
  struct Row {
    std::uint64_t address = 0;
    unsigned line = 0;
    std::uint32_t file = 0;  // index into `files`
    bool endOfSequence = false;
  };
  // By ascending address; where one sequence ends and another begins at the
  // same address, the end comes first.
  std::vector<Row> rows;
  // The source paths, each once; directory and name joined.
  std::vector<std::string> files;
};

// A source position.
struct SourceLine {
  std::string file;
  unsigned line = 0;
};

// Reads every unit of `sections.lines`. A unit whose header cannot be read
// (an unknown version, a length past the section, an unknown attribute
// form) is left out, and so is a sequence that a damaged opcode cuts off;
// the units after a unit of good length are still read. Sequences that
// begin at address 0, code the linker dropped, are left out too.
LineTable readLineTable(const DwarfLineSections& sections);

// The source line of the code at `address`; nullopt when no sequence covers
// it or its file is not named.
std::optional<SourceLine> lineAt(const LineTable& table, std::uint64_t address);

}  // namespace jumpbot::trace
