// Tests of the archive entry names' numbers: signs, dots and what is no number.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace jumpbot {
namespace {

// Runs every row of one table through archiveNumber. Comparing optionals keeps a name that means 0
// apart from one without a number: "-0.png" must give 0, ".png" must give nullopt.
TEST(ArchiveNumberTest, ReadsTheSignedDecimalBeforeTheLastDot) {
  // Both ends of the 64-bit range must be read exactly, and one step past either, such as
  // 9223372036854775808, must give nullopt rather than a clamped or wrapped value.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string fname;
    std::optional<std::int64_t> number;
  };
  const Case cases[] = {
      {"1700000000.png", 1700000000},
      {"12.txt", 12},
      {"12", 12},
      {"12.", 12},
      {"+12.png", 12},
      {"-12.png", -12},
      {"0012.png", 12},
      {"0.png", 0},
      {"-0.png", 0},
      {"-9223372036854775808.png", kMin},
      {"9223372036854775807.png", kMax},
      {"debug.log", std::nullopt},
      {"notes.txt", std::nullopt},
      {"12a.png", std::nullopt},
      {"1.5.png", std::nullopt},      // the part before the last dot is 1.5
      {"12.tar.png", std::nullopt},   // 12.tar
      {" 12.png", std::nullopt},
      {"12 .png", std::nullopt},
      {"1_000.png", std::nullopt},
      {".png", std::nullopt},
      {"", std::nullopt},
      {"+.png", std::nullopt},
      {"-", std::nullopt},
      {"--12.png", std::nullopt},
      {"+-12.png", std::nullopt},
      {"12+.png", std::nullopt},
      {"\xEF\xBC\x91\xEF\xBC\x92.png", std::nullopt},  // full-width digits
      {"9223372036854775808.png", std::nullopt},
      {"-9223372036854775809.png", std::nullopt},
      {"99999999999999999999.png", std::nullopt},  // twenty nines
  };
  for (const Case& c : cases) {
    // The quotes make an empty name or a leading space visible in a failure, and EXPECT lets the
    // remaining rows run.
    EXPECT_EQ(archiveNumber(c.fname), c.number) << "name \"" << c.fname << "\"";
  }
}

}  // namespace
}  // namespace jumpbot
