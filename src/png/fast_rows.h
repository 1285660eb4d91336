// The fast reader: the rows of a plain 8-bit RGB or RGBA PNG, inflated on a worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/buffer_cache.h"
#include "base/thread_pool.h"
#include "platform/sync.h"
#include "png/decode.h"

namespace jumpbot {

// The rows of an 8-bit truecolour PNG (RGB without tRNS, or RGBA) that is
// not interlaced, decoded on two threads: a worker of the pool walks the
// image data's chunks, checks their CRCs and inflates them (with ISA-L's
// streaming inflate, about three times as fast as zlib's) into a ring of
// filtered rows, while the caller's readRow unfilters the next row. When no
// worker is idle, readRow inflates the rows it needs itself, with the same
// steps, giving the same rows and the same complete(). It reads
// only files of the plainest form: one run of IDAT chunks, each with its
// CRC right, holding one zlib stream whose Adler-32 is right and that gives
// exactly the image's rows, every filter byte 0 to 4, and then IEND, empty,
// with its CRC right. Such a file decodes to the same rows with libspng,
// but for one kind that no encoder writes: a dynamic block whose Huffman
// code is incomplete and whose missing codes never occur, which ISA-L
// takes and zlib refuses. On anything else it stops early and complete()
// says false: the caller then decodes the file with libspng, which gives
// its rows or its error.
//
// The file's signature, header and the chunks before the image data are
// not checked here: the caller has had libspng check them first.
class FastPngRows {
 public:
  // Whether a file of layout `layout` is of a kind read here: 8-bit RGBA,
  // or 8-bit RGB without tRNS, not interlaced.
  static bool reads(const PngLayout& layout);

  // How a FastPngRows sizes its buffers for a file of a kind read here:
  // the buffers are made from it, and `bytes` states all it holds.
  struct Plan {
    std::size_t scanline = 0;   // filter byte and row bytes
    std::size_t ringRows = 0;   // filtered rows the ring holds
    std::size_t ringBytes = 0;  // the ring: ringRows scanlines
    std::size_t rowsBytes = 0;  // the two unfiltered rows
    // The most bytes it holds: the ring, the two rows, and the inflate
    // state with its window.
    std::int64_t bytes = 0;
  };
  static Plan plan(const PngLayout& layout);

  // Starts decoding `data`, which must outlive this, an image of layout
  // `layout`, of a kind read here, on an idle worker of `pool`.
  FastPngRows(std::span<const std::uint8_t> data, const PngLayout& layout,
              ThreadPool& pool = ThreadPool::shared());
  // Stops the inflating and waits for it.
  ~FastPngRows();
  FastPngRows(const FastPngRows&) = delete;
  FastPngRows& operator=(const FastPngRows&) = delete;

  // The next row, top to bottom, as width R, G, B, A bytes (A = 255 for
  // RGB), and whether it is the same as the row before it. Once the file
  // has shown that it is not of the plain form, the row is all zeros (and
  // false is returned): the rows are then not to be used.
  bool readRow(std::uint8_t* row);

  // After the last row: waits for the end of the file (IEND) and says
  // whether every row read is the file's and the file is of the plain form
  // (false, at once, before the last row).
  [[nodiscard]] bool complete();

  // Whether a worker inflates (false: the caller does, in readRow).
  bool inBackground() const { return background_; }
  // Whether that worker has filled the ring and sleeps until rows are read:
  // for tests that leave a full ring.
  bool waitsForRoom() const { return threadWaitsFor_.load() != 0; }

 private:
  struct Inflater;
  struct Job;
  FastPngRows(std::span<const std::uint8_t> data, const PngLayout& layout, const Plan& plan,
              ThreadPool& pool);
  // What one step of the inflating came to.
  enum class Step { kGoing, kPlain, kNotPlain };

  // On the worker: inflates the whole stream into the ring, waiting for
  // room, and publishes the end.
  void inflateChunks();
  // The next step of the inflating: walking to the next chunk, or one call
  // of inflate into `room` contiguous bytes of the ring at the bytes
  // inflated so far (when needsRoom() says so).
  Step step(std::size_t room);
  bool needsRoom() const;
  // Publishes the whole rows of the bytes inflated so far.
  void publish();
  // Contiguous free bytes of the ring after the bytes inflated so far.
  std::size_t room() const;
  // Publishes the end of the inflating with its answer.
  void end(Step result);
  // On the caller, without a worker: inflates until the rows up to `need`
  // bytes are published or the inflating has ended.
  void inflateUntil(std::uint64_t need);
  // Publishes the rows inflated so far and waits for room in the ring
  // after them. False when the reader has stopped.
  [[nodiscard]] bool waitForRoom(std::size_t* room);
  void stop();

  std::span<const std::uint8_t> data_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  unsigned pixelBytes_ = 0;     // 3 or 4
  std::size_t scanline_ = 0;    // filter byte and row bytes
  std::size_t ringRows_ = 0;
  std::size_t resumeRows_ = 0;  // what a waiting thread waits for
  // ringRows_ filtered rows, as inflated, in a buffer kept from one file
  // to the next (see CachedBuffer). Not cleared: every byte is inflated
  // into before it is read.
  CachedBuffer ringBuffer_;
  std::uint8_t* ring_ = nullptr;
  std::size_t ringBytes_ = 0;
  // Two unfiltered rows: the row above (zeros at first) and the one that
  // the next row is unfiltered into, rows_[current_ * row bytes]. A row
  // that repeats the row above is not unfiltered: it is the row above.
  std::vector<std::uint8_t> rows_;
  std::size_t current_ = 0;

  // The two threads share counters. A thread that finds nothing to do
  // sleeps on changed_ until ready(), having set `waitsFor` to the count it
  // needs (kAlways: only an end or a stop); the other, having changed the
  // count to `reached`, wakes it when that is enough.
  void wake(const std::atomic<std::uint64_t>& waitsFor, std::uint64_t reached);
  template <typename Ready>
  void sleepUntil(std::atomic<std::uint64_t>& waitsFor, std::uint64_t target, Ready ready);

  platform::Mutex mutex_;
  platform::ConditionVariable changed_;
  std::atomic<std::uint64_t> inflatedBytes_{0};  // bytes of whole rows in the ring
  std::atomic<std::size_t> rowsTaken_{0};        // rows unfiltered, their room free
  std::atomic<bool> finished_{false};            // the inflating has ended ...
  bool plain_ = false;                           // ... finding the plain form
  std::atomic<bool> stopped_{false};             // the reader gave up
  std::atomic<std::uint64_t> threadWaitsFor_{0};  // the worker: rows taken; 0: not waiting
  std::atomic<std::uint64_t> callerWaitsFor_{0};  // bytes inflated; 0: not waiting

  std::size_t nextRow_ = 0;  // the caller's
  bool doubt_ = false;       // the caller's: a row was not the file's

  std::unique_ptr<Inflater> inflater_;  // the inflating's own state
  ThreadPool& pool_;
  std::unique_ptr<Job> job_;
  bool background_ = false;
};

}  // namespace jumpbot
