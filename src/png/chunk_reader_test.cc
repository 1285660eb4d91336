// Tests of the chunk reader: headers, whole and cut-short chunks, types.

#include "png/chunk_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testing/png.h"

namespace jumpbot {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReadPngChunkTest, ReadsTheHeaderAndTellsWhetherTheChunkIsWhole) {
  // Each chunk is 12 bytes plus its data and the signature takes 8, so `text` spans 8 to 23, IEND
  // starts at 23 and the file ends at 35.
  const Bytes text = test::pngChunk("tEXt", {'k', 0, 'v'});  // 15 bytes
  Bytes file = test::pngFile({text, test::pngChunk("IEND", {})});
  const std::size_t iendAt = 8 + text.size();
  // The first `n` bytes of the file. A cut at 8 + 10 leaves the tEXt header and two of its three
  // data bytes; one at iendAt + 7 leaves a header one byte short.
  const auto prefix = [&](std::size_t n) { return Bytes(file.begin(), file.begin() + n); };
  const struct {
    const char* name;
    Bytes data;
    std::size_t pos;
    bool read, whole;
  } cases[] = {
      {"a chunk with one after it", file, 8, true, true},
      {"the last chunk, ending the file", file, iendAt, true, true},
      {"its CRC cut short", prefix(file.size() - 1), iendAt, true, false},
      {"its header alone", prefix(iendAt + 8), iendAt, true, false},
      {"its data cut short", prefix(8 + 10), 8, true, false},
      {"a header cut short", prefix(iendAt + 7), iendAt, false, false},
      {"at the end", file, file.size(), false, false},
      {"beyond the end", file, file.size() + 1, false, false},
  };
  for (const auto& c : cases) {
    PngChunk chunk;
    // A value no case's header holds, to show that a failed read writes nothing.
    chunk.length = 99;
    EXPECT_EQ(readPngChunk(c.data, c.pos, &chunk), c.read) << c.name;
    if (!c.read) {
      EXPECT_EQ(chunk.length, 99u) << c.name << ": left as it was";
      continue;
    }
    EXPECT_EQ(chunk.whole, c.whole) << c.name;
    // Chunks cut short must still report the length their header gives: 3 for tEXt at 8, 0 for
    // IEND.
    const std::uint32_t length = c.pos == 8 ? 3 : 0;
    EXPECT_EQ(chunk.length, length) << c.name;
    EXPECT_EQ(chunk.type, c.data.data() + c.pos + 4) << c.name;
    EXPECT_EQ(chunk.data, c.data.data() + c.pos + 8) << c.name;
    // May lie past the end of the data: IEND without its CRC's last byte still gives 35 in 34
    // bytes.
    EXPECT_EQ(chunk.next, c.pos + 12 + length) << c.name;
  }
}

TEST(ReadPngChunkTest, TellsTypeKindAndAllowedLength) {
  Bytes file = test::pngFile({test::pngChunk("IDAT", {}), test::pngChunk("zzZz", {})});
  PngChunk chunk;
  ASSERT_TRUE(readPngChunk(file, 8, &chunk));
  EXPECT_TRUE(chunk.is("IDAT"));
  EXPECT_FALSE(chunk.is("IEND"));
  EXPECT_FALSE(chunk.ancillary());
  EXPECT_TRUE(chunk.lengthAllowed());
  ASSERT_TRUE(readPngChunk(file, chunk.next, &chunk));
  EXPECT_TRUE(chunk.ancillary());
  // A length of 2^31 is beyond what PNG allows, and beyond the file.
  file[chunk.next - 12] = 0x80;
  // The second chunk starts at 20, after the signature and an empty 12-byte IDAT.
  ASSERT_TRUE(readPngChunk(file, 8 + 12, &chunk));
  EXPECT_EQ(chunk.length, 0x80000000u);
  EXPECT_FALSE(chunk.lengthAllowed());
  EXPECT_FALSE(chunk.whole);
}

}  // namespace
}  // namespace jumpbot
