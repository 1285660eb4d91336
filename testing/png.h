// A small PNG writer for tests, for every colour type, depth and interlace, and damaged files.
#pragma once

// A small PNG writer for tests: it builds files chunk by chunk so that tests
// can make every colour type, bit depth and interlace method, and damaged
// files too, without binary fixtures.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace jumpbot::test {

// What a test PNG holds. `samples` gives every channel of every pixel, row by
// row from the top, at the file's bit depth (0 to 2^bitDepth - 1): one
// channel for grey and indexed colour, two for grey with alpha, three for
// truecolour, four for truecolour with alpha.
struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 8;
  std::uint8_t colorType = 6;
  bool interlaced = false;          // Adam7 when true
  std::vector<std::uint16_t> samples;
  std::vector<std::uint8_t> palette;  // PLTE data: R, G, B per entry
  std::optional<std::vector<std::uint8_t>> transparency;  // tRNS data as stored
  std::vector<std::vector<std::uint8_t>> extraChunks;     // whole chunks put after IHDR
};

// The number of channels per pixel of PNG colour type `colorType`.
int pngChannels(std::uint8_t colorType);

// One chunk: its length, `type` (four letters), `data` and the CRC.
std::vector<std::uint8_t> pngChunk(std::string_view type, const std::vector<std::uint8_t>& data);

// The 13 bytes of an IHDR chunk's data.
std::vector<std::uint8_t> pngHeaderData(std::uint32_t width, std::uint32_t height,
                                        std::uint8_t bitDepth, std::uint8_t colorType,
                                        bool interlaced);

// The filtered (filter type 0) scanlines of `picture`, pass by pass when it
// is interlaced: the data that IDAT compresses.
std::vector<std::uint8_t> pngScanlines(const PngPicture& picture);

// The `bytes` bytes of `row` filtered with PNG filter `filter` (0 to 4),
// as an encoder writes them, given the unfiltered row above (nullptr for
// the first row) and the distance `pixelBytes` to a byte's left neighbour.
std::vector<std::uint8_t> pngFilteredRow(std::uint8_t filter, const std::uint8_t* row,
                                         const std::uint8_t* above, std::size_t bytes,
                                         std::size_t pixelBytes);

// The scanlines of `picture`, which is not interlaced, with every row
// filtered by a filter of its own drawn at random from `seed` (all five
// appear in a tall enough picture), as encoders that choose a filter per
// row write them.
std::vector<std::uint8_t> pngFilteredScanlines(const PngPicture& picture, std::uint32_t seed);

// How zlibCompressed deflates: zlib's default level; stored blocks only;
// fixed Huffman codes only; Huffman codes without matches; runs only
// (matches at distance 1); the best compression.
enum class Deflate { kDefault, kStored, kFixed, kHuffmanOnly, kRunLengths, kBest };

// `data` compressed into one zlib stream.
std::vector<std::uint8_t> zlibCompressed(const std::vector<std::uint8_t>& data,
                                         Deflate how = Deflate::kDefault);

// The PNG signature followed by `chunks`, concatenated.
std::vector<std::uint8_t> pngFile(const std::vector<std::vector<std::uint8_t>>& chunks);

// A complete PNG file of `picture`: signature, IHDR, the extra chunks, PLTE
// (when the palette is not empty), tRNS (when set), one IDAT with the zlib-compressed
// scanlines, IEND.
std::vector<std::uint8_t> makePng(const PngPicture& picture);

// makePng's file with `scanlines` as the data IDAT compresses, in IDAT
// chunks of `idatBytes` bytes each (the last may be shorter; 0: one chunk).
std::vector<std::uint8_t> makePngWithScanlines(const PngPicture& picture,
                                               const std::vector<std::uint8_t>& scanlines,
                                               std::size_t idatBytes);

// An 8-bit truecolour picture (3 or 4 channels) of noise over smooth
// colour, as a phone's screenshot with its shadows and text might be.
PngPicture noisyTruecolour(std::uint32_t width, std::uint32_t height, unsigned channels,
                           unsigned seed);

// A file of the 8-bit, not interlaced `picture` whose image data is the zlib
// stream `z`, in IDAT chunks of `split` bytes (0: one chunk), with an empty
// IDAT chunk first and after every other one when `empties`, and then the
// chunks `afterData` (by default IEND).
std::vector<std::uint8_t> plainPngFile(const PngPicture& picture, const std::vector<std::uint8_t>& z,
                                       std::size_t split = 0, bool empties = false,
                                       const std::vector<std::vector<std::uint8_t>>& afterData = {
                                           pngChunk("IEND", {})});

// A PNG of `width` x `height` pixels whose samples are all 0 (for a
// palette: its one entry, black), not interlaced, its image data deflated
// row by row so that a huge image costs little memory here: signature,
// IHDR, `before` (whole chunks), PLTE for a palette, IDAT, IEND, and then
// `padding` zero bytes.
std::vector<std::uint8_t> zeroPng(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                                  std::uint8_t colorType,
                                  const std::vector<std::vector<std::uint8_t>>& before = {},
                                  std::size_t padding = 0);

// A zTXt chunk with the keyword "Comment" and `textBytes` bytes of text
// (the letter 'a' over and over), deflated.
std::vector<std::uint8_t> compressedTextChunk(std::size_t textBytes);

// A big-endian 16-bit value (for building tRNS data).
std::vector<std::uint8_t> bigEndian16(std::uint16_t value);

}  // namespace jumpbot::test
