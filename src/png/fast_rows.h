#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "png/decode.h"

namespace jumpbot {

// The rows of an 8-bit truecolour PNG (RGB without tRNS, or RGBA) that is
// not interlaced, decoded on two threads: a thread of its own walks the
// image data's chunks, checks their CRCs and inflates them into a ring of
// filtered rows, while the caller's readRow unfilters the next row. It reads
// only files of the plainest form: one run of IDAT chunks, each with its
// CRC right, holding one zlib stream whose Adler-32 is right and that gives
// exactly the image's rows, every filter byte 0 to 4, and then IEND, empty,
// with its CRC right. Such a file decodes to the same rows with libspng.
// On anything else it stops early and complete() says false: the caller
// then decodes the file with libspng, which gives its rows or its error.
//
// The file's signature, header and the chunks before the image data are
// not checked here: the caller has had libspng check them first.
class FastPngRows {
 public:
  // Whether a file of layout `layout` is of a kind read here: 8-bit RGBA,
  // or 8-bit RGB without tRNS, not interlaced.
  static bool reads(const PngLayout& layout);

  // The most bytes a FastPngRows holds for a file of layout `layout`, of a
  // kind read here: its ring of filtered rows and its two unfiltered rows
  // (zlib's inflate state is not counted: it is the program's fixed share).
  static std::int64_t mostBytes(const PngLayout& layout);

  // Starts decoding `data`, which must outlive this, an image of layout
  // `layout`, of a kind read here.
  FastPngRows(std::span<const std::uint8_t> data, const PngLayout& layout);
  // Stops the decoding thread and waits for it.
  ~FastPngRows();
  FastPngRows(const FastPngRows&) = delete;
  FastPngRows& operator=(const FastPngRows&) = delete;

  // The next row, top to bottom, as width R, G, B, A bytes (A = 255 for
  // RGB). Once the file has shown that it is not of the plain form, the
  // row is all zeros: the rows are then not to be used.
  void readRow(std::uint8_t* row);

  // After the last row: waits for the end of the file (IEND) and says
  // whether every row read is the file's and the file is of the plain form
  // (false, at once, before the last row).
  bool complete();

 private:
  void inflateChunks();
  // Inflates the chunks' zlib stream into the ring; false when the file is
  // not of the plain form.
  bool inflateStream();
  // Publishes the whole rows of the `produced` bytes inflated so far and
  // waits for room in the ring after them: `room` contiguous bytes. False
  // when the reader has stopped.
  bool waitForRoom(std::uint64_t produced, std::size_t* room);
  void stop();

  std::span<const std::uint8_t> data_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  unsigned pixelBytes_ = 0;     // 3 or 4
  std::size_t scanline_ = 0;    // filter byte and row bytes
  std::size_t ringRows_ = 0;
  std::size_t resumeRows_ = 0;  // what a waiting thread waits for
  std::vector<std::uint8_t> ring_;     // ringRows_ filtered rows, as inflated
  std::vector<std::uint8_t> rows_;     // the row above (zeros at first) and the current row

  // The two threads share counters. A thread that finds nothing to do
  // sleeps on changed_ until ready(), having set `waitsFor` to the count it
  // needs (kAlways: only an end or a stop); the other, having changed the
  // count to `reached`, wakes it when that is enough.
  void wake(const std::atomic<std::uint64_t>& waitsFor, std::uint64_t reached);
  template <typename Ready>
  void sleepUntil(std::atomic<std::uint64_t>& waitsFor, std::uint64_t target, Ready ready);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::uint64_t> inflatedBytes_{0};  // bytes of whole rows in the ring
  std::atomic<std::size_t> rowsTaken_{0};        // rows unfiltered, their room free
  std::atomic<bool> finished_{false};            // the thread has ended ...
  bool plain_ = false;                           // ... finding the plain form
  std::atomic<bool> stopped_{false};             // the reader gave up
  std::atomic<std::uint64_t> threadWaitsFor_{0};  // rows taken; 0: not waiting
  std::atomic<std::uint64_t> callerWaitsFor_{0};  // bytes inflated; 0: not waiting

  std::size_t nextRow_ = 0;  // the caller's
  bool doubt_ = false;       // the caller's: a row was not the file's
  std::thread thread_;
};

}  // namespace jumpbot
