// The executable readers against a real Windows executable: a small program
// that the mingw-w64 cross compiler builds with the project's release flags
// (src/trace/pe_sample_testing.cc), checked against the cross
// toolchain's own nm and addr2line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "testing/child.h"
#include "testing/files.h"
#include "trace/dwarf_lines.h"
#include "trace/pe_image.h"

namespace jumpbot::trace {
namespace {

#ifdef JUMPBOT_TRACE_SAMPLE
std::string outputOf(const std::string& program, const std::vector<std::string>& args) {
  const test::ChildResult result = test::runChild(program, args);
  EXPECT_EQ(result.exitStatus, 0) << program << "\n" << result.standardError;
  return result.standardOutput;
}
#endif

TEST(PeSampleTest, FunctionsAndLinesAgreeWithTheCrossToolchain) {
#ifndef JUMPBOT_TRACE_SAMPLE
  GTEST_SKIP() << "no mingw-w64 cross compiler was found when this build was configured";
#else
  const std::string exe = JUMPBOT_TRACE_SAMPLE;
  const std::string file = test::readFile(exe);
  const std::optional<PeImage> image = readPeImage(file);
  ASSERT_TRUE(image.has_value());
  const LineTable lines = readLineTable({sectionBytes(*image, ".debug_line"),
                                         sectionBytes(*image, ".debug_line_str"),
                                         sectionBytes(*image, ".debug_str")});

  // The sample's functions as nm lists them: address and mangled name. Each
  // reaches to the next text symbol.
  std::map<std::uint64_t, std::string> text;
  std::istringstream symbols(outputOf(JUMPBOT_MINGW_NM, {"--defined-only", exe}));
  for (std::string address, type, name; symbols >> address >> type >> name;) {
    if (type == "T" || type == "t") text[std::stoull(address, nullptr, 16)] = name;
  }
  std::vector<std::string> addresses;
  std::map<std::string, std::uint64_t> starts;
  for (auto at = text.begin(); at != text.end(); ++at) {
    const std::string& name = at->second;
    if (!name.starts_with("_ZN6sample") && !name.starts_with("_ZL") && name != "main") continue;
    starts[name] = at->first;
    const auto next = std::next(at);
    ASSERT_NE(next, text.end());
    for (std::uint64_t a = at->first; a < next->first; ++a) {
      EXPECT_EQ(functionAt(image->functions, a - image->imageBase), name) << std::hex << a;
      std::ostringstream hex;
      hex << "0x" << std::hex << a;
      addresses.push_back(hex.str());
    }
  }
  for (const char* name : {"main", "_ZN6sample4leafEi", "_ZN6sample7Counter4stepEi"}) {
    EXPECT_TRUE(starts.contains(name)) << name;
  }

  // addr2line prints "<file>:<line>", maybe with " (discriminator N)"; for
  // an address without a line row "??:0", "??:?" or, inside a unit's range,
  // "<unit>:?".
  std::vector<std::string> args = {"-e", exe};
  args.insert(args.end(), addresses.begin(), addresses.end());
  std::istringstream answers(outputOf(JUMPBOT_MINGW_ADDR2LINE, args));
  std::size_t lined = 0;
  for (const std::string& address : addresses) {
    std::string answer;
    ASSERT_TRUE(std::getline(answers, answer)) << address;
    answer = answer.substr(0, answer.find(" (discriminator"));
    if (answer.starts_with("??:") || answer.ends_with(":?")) answer.clear();
    const std::optional<SourceLine> line =
        lineAt(lines, std::stoull(address, nullptr, 16));
    EXPECT_EQ(line ? line->file + ":" + std::to_string(line->line) : "", answer) << address;
    lined += line.has_value();
  }
  EXPECT_GT(lined, addresses.size() / 2);

  // And the first instruction of leaf() lies on its first lines (which one
  // depends on how the compiler orders the function's start).
  const std::string source = test::readFile(JUMPBOT_TRACE_SAMPLE_SOURCE);
  const std::size_t opening = source.find("int leaf(int n) {");
  ASSERT_NE(opening, std::string::npos);
  const auto leafLine =
      static_cast<unsigned>(std::count(source.begin(), source.begin() + opening, '\n') + 1);
  const std::optional<SourceLine> first = lineAt(lines, starts["_ZN6sample4leafEi"]);
  ASSERT_TRUE(first.has_value());
  EXPECT_GE(first->line, leafLine);
  EXPECT_LE(first->line, leafLine + 1);
  EXPECT_TRUE(first->file.ends_with("pe_sample_testing.cc")) << first->file;
#endif
}

}  // namespace
}  // namespace jumpbot::trace
