// A reader of Windows executables for traces: base address, sections and named functions.
#pragma once

// A reader of PE/COFF executables (Windows .exe files) for traces: the
// preferred base address, the sections, and the functions that the COFF
// symbol table names (the GNU linker keeps that table). Plain byte parsing
// that runs on every platform; it never reads outside the bytes it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jumpbot::trace {

// One section of the image. Addresses are relative to the image's base
// (RVAs).
struct PeSection {
  std::string name;        // long names resolved through the string table
  std::uint64_t rva = 0;
  std::uint64_t size = 0;  // in memory: the larger of the virtual and raw sizes
  std::string_view bytes;  // its contents in the file, cut to what the file holds
};

// A function named by the symbol table.
struct PeFunction {
  std::uint64_t rva = 0;         // where it begins
  std::uint64_t sectionEnd = 0;  // the end of its section, the farthest it can reach
  std::string name;              // as the symbol table has it (mangled for C++)
};

struct PeImage {
  std::uint64_t imageBase = 0;  // the preferred load address
  std::vector<PeSection> sections;
  // Global and file-local functions of defined sections, by ascending rva.
  std::vector<PeFunction> functions;
};

// Reads the image held in `file`. Fails (nullopt) when the headers or the
// section table cannot be read: too short, no "PE\0\0" signature where the
// DOS header points, an optional header that is neither PE32 nor PE32+.
// A symbol table that lies outside the file leaves `functions` empty;
// section contents outside the file are empty. The sections' `bytes` point
// into `file`, which must outlive them.
std::optional<PeImage> readPeImage(std::string_view file);

// The contents of the first section named `name`; empty when there is none.
std::string_view sectionBytes(const PeImage& image, std::string_view name);

// The name of the function that holds `rva`: the last one that begins at or
// before it, provided `rva` lies inside its section. Empty when none does.
std::string_view functionAt(const std::vector<PeFunction>& functions, std::uint64_t rva);

}  // namespace jumpbot::trace
