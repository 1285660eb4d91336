// The fast reader of plain PNG files: chunks walked, ISA-L inflate into a ring, rows unfiltered.
#include "png/fast_rows.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/byte_order.h"
#include "base/stream_copy.h"
#include "png/chunk_reader.h"
#include "png/signature.h"
#include "png/unfilter.h"

namespace jumpbot {

namespace {

// Rows the ring holds: the inflating, which bounds the whole decoding, goes
// on while the caller is held up, and on a busy machine a thread may wait a
// millisecond or more to run again; 512 rows of a phone's screenshot are
// about 1.5 ms of ISA-L's inflating (3.5 ms of zlib's); 256 made the step
// measurably slower. Fewer, down to two, for rows so long that kRingRows of
// them would pass kRingBytes.
constexpr std::size_t kRingRows = 512;
constexpr std::size_t kRingBytes = std::size_t{2304} << 10;
// The most rows one call of inflate writes, so that the caller gets rows
// soon after they are inflated. Not fewer: each call of ISA-L's inflate
// copies its 32 KiB window aside at its end and decodes its first bytes
// through that copy, which costs about a row of a phone's screenshot each
// time; at 64 rows that is under a tenth of the output and a wait of well
// under a millisecond for the first rows.
constexpr std::size_t kRowsPerInflate = 64;
// A thread that has to wait for the other sleeps until this many rows are
// there for it (a quarter of a smaller ring), so that the two do not wake
// each other at every row.
constexpr std::size_t kResumeRows = 32;
// What a thread waits for when only the other's end or stop wakes it.
constexpr std::uint64_t kAlways = ~std::uint64_t{0};

// Whether the CRC that follows the data of `chunk`, which is whole, is right.
bool crcRight(const PngChunk& chunk) {
  // ISA-L's CRC-32 is zlib's (and PNG's), the reflected one.
  std::uint32_t crc = crc32_gzip_refl(0, const_cast<std::uint8_t*>(chunk.type), 4);
  crc = crc32_gzip_refl(crc, const_cast<std::uint8_t*>(chunk.data), chunk.length);
  return crc == loadBigEndian32(chunk.data + chunk.length);
}

// The chunk at `pos` of `data`, when it lies wholly inside and its length is
// one PNG allows.
bool chunkAt(std::span<const std::uint8_t> data, std::size_t pos, PngChunk* chunk) {
  return readPngChunk(data, pos, chunk) && chunk->whole && chunk->lengthAllowed();
}

// Whether the `bytes` bytes at `p` are all zero, a 64-byte line at a time.
bool allZero(const std::uint8_t* p, std::size_t bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const auto at = [p](std::size_t k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
  };
  for (; i + 64 <= bytes; i += 64) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xffff) return false;
  }
#endif
  for (; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// The rows of the ring for scanlines of `scanline` bytes.
std::size_t ringRowsFor(std::size_t scanline) {
  return std::clamp<std::size_t>(kRingBytes / scanline, 2, kRingRows);
}

}  // namespace

// The inflating's own state: the chunk it is in and ISA-L's inflate of the
// zlib stream, which checks the stream's header and its Adler-32 and keeps
// the window of its recent output itself, so that the ring may be
// overwritten between calls.
struct FastPngRows::Inflater {
  inflate_state stream;
  bool initialised = false;  // the first IDAT chunk found, the stream begun
  bool headerSeen = false;   // the stream's first byte checked
  PngChunk chunk;            // the IDAT chunk whose data is being inflated
  // The inflating needs the next chunk: this one's bytes are all taken and
  // the last call stopped short of filling its output. ISA-L takes bytes
  // ahead of what it has decoded, and decodes ahead of what it has given,
  // so an empty input alone does not say that the chunk is used up.
  bool hungry = true;
  bool ended = false;          // the zlib stream has ended, its Adler-32 right
  std::uint64_t produced = 0;  // bytes inflated into the ring

  // Starts on the data of `chunk`.
  void enter(const PngChunk& next) {
    chunk = next;
    stream.next_in = const_cast<std::uint8_t*>(chunk.data);
    stream.avail_in = chunk.length;
    hungry = chunk.length == 0;
  }
  // Whether bytes follow the end of the stream in this chunk, taken ahead
  // by the inflating or not (the bits that pad the last byte of the
  // deflate data may still be held).
  bool bytesAfterEnd() const { return stream.avail_in > 0 || stream.read_in_length >= 8; }
  // One call of inflate into the `size` bytes at `out`: the bytes it gave,
  // or -1 when the stream is not well formed (its Adler-32 included) or the
  // call got nowhere.
  std::int64_t inflateInto(std::uint8_t* out, std::size_t size) {
    const std::uint32_t inBefore = stream.avail_in;
    stream.next_out = out;
    stream.avail_out = static_cast<std::uint32_t>(size);
    if (isal_inflate(&stream) != ISAL_DECOMP_OK) return -1;
    ended = stream.block_state == ISAL_BLOCK_FINISH;
    const std::uint32_t gave = static_cast<std::uint32_t>(size) - stream.avail_out;
    hungry = !ended && stream.avail_in == 0 && stream.avail_out > 0;
    if (!ended && !hungry && gave == 0 && stream.avail_in == inBefore) return -1;
    return gave;
  }
};

// The inflating as a job of the pool.
struct FastPngRows::Job final : BackgroundJob {
  explicit Job(FastPngRows& rows) : rows(rows) {}
  void run() override { rows.inflateChunks(); }
  FastPngRows& rows;
};

bool FastPngRows::reads(const PngLayout& layout) {
  if (layout.bitDepth != 8 || layout.interlaced) return false;
  // Truecolour without tRNS is the one RGB file decoded as opaque.
  return layout.channels == 4 ||
         (layout.channels == 3 && layout.model == PixelModel::kRGBA8Premultiplied);
}

FastPngRows::Plan FastPngRows::plan(const PngLayout& layout) {
  Plan plan;
  plan.scanline = static_cast<std::size_t>(1 + layout.width * layout.channels);
  plan.ringRows = ringRowsFor(plan.scanline);
  plan.ringBytes = plan.ringRows * plan.scanline;
  plan.rowsBytes = 2 * (plan.scanline - 1);
  plan.bytes =
      static_cast<std::int64_t>(plan.ringBytes + plan.rowsBytes + sizeof(Inflater) + sizeof(Job));
  return plan;
}

FastPngRows::FastPngRows(std::span<const std::uint8_t> data, const PngLayout& layout,
                         ThreadPool& pool)
    : FastPngRows(data, layout, plan(layout), pool) {}

FastPngRows::FastPngRows(std::span<const std::uint8_t> data, const PngLayout& layout,
                         const Plan& plan, ThreadPool& pool)
    : data_(data),
      width_(static_cast<std::size_t>(layout.width)),
      height_(static_cast<std::size_t>(layout.height)),
      pixelBytes_(static_cast<unsigned>(layout.channels)),
      scanline_(plan.scanline),
      ringRows_(plan.ringRows),
      resumeRows_(std::clamp<std::size_t>(ringRows_ / 4, 1, kResumeRows)),
      ringBuffer_(plan.ringBytes),
      ring_(ringBuffer_.as<std::uint8_t>()),
      ringBytes_(plan.ringBytes),
      rows_(plan.rowsBytes),
      inflater_(std::make_unique<Inflater>()),
      pool_(pool),
      job_(std::make_unique<Job>(*this)) {
  background_ = pool_.startInBackground(*job_);
}

FastPngRows::~FastPngRows() {
  stop();
  if (background_) {
    try {
      pool_.wait(*job_);
    } catch (...) {
      // inflateChunks() lets nothing pass out.
    }
  }
}

void FastPngRows::wake(const std::atomic<std::uint64_t>& waitsFor, std::uint64_t reached) {
  // The waiter sets what it waits for before it tests its condition, and
  // this reads it after the change: one of the two sees the other. The lock
  // makes sure that a waiter seen is asleep before it is woken.
  const std::uint64_t wanted = waitsFor.load();
  if (wanted != 0 && reached >= wanted) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    changed_.notifyAll();
  }
}

template <typename Ready>
void FastPngRows::sleepUntil(std::atomic<std::uint64_t>& waitsFor, std::uint64_t target,
                             Ready ready) {
  if (ready()) return;
  std::unique_lock<platform::Mutex> lock(mutex_);
  waitsFor.store(target);
  changed_.wait(lock, ready);
  waitsFor.store(0);
}

void FastPngRows::stop() {
  stopped_.store(true);
  wake(threadWaitsFor_, kAlways);
}

void FastPngRows::end(Step result) {
  plain_ = result == Step::kPlain;
  finished_.store(true);
  wake(callerWaitsFor_, kAlways);
}

void FastPngRows::inflateChunks() {
  Step result = Step::kGoing;
  try {
    while (result == Step::kGoing) {
      std::size_t room = 0;
      if (needsRoom() && !waitForRoom(&room)) {
        result = Step::kNotPlain;
        break;
      }
      result = step(room);
    }
  } catch (...) {
    // Nothing here raises; were it to, the file is decoded again by libspng.
    result = Step::kNotPlain;
  }
  end(result);
}

void FastPngRows::inflateUntil(std::uint64_t need) {
  while (!finished_.load()) {
    if (needsRoom()) {
      publish();
      if (inflatedBytes_.load() >= need) return;
    }
    const Step result = step(needsRoom() ? room() : 0);
    if (result != Step::kGoing) end(result);
  }
}

void FastPngRows::publish() {
  const std::uint64_t produced = inflater_->produced;
  const std::uint64_t whole = produced - produced % scanline_;
  inflatedBytes_.store(whole);
  wake(callerWaitsFor_, whole);
}

std::size_t FastPngRows::room() const {
  const std::uint64_t produced = inflater_->produced;
  const std::uint64_t ringBytes = ringBytes_;
  const std::uint64_t used = produced - std::uint64_t{rowsTaken_.load()} * scanline_;
  return static_cast<std::size_t>(std::min(ringBytes - used, ringBytes - produced % ringBytes));
}

bool FastPngRows::waitForRoom(std::size_t* room) {
  publish();
  if (this->room() == 0) {
    // Full: sleep until a batch of rows is free, rather than at every row.
    const std::uint64_t resume = (inflater_->produced - ringBytes_) / scanline_ + resumeRows_;
    sleepUntil(threadWaitsFor_, resume,
               [&] { return stopped_.load() || rowsTaken_.load() >= resume; });
  }
  if (stopped_.load()) return false;
  *room = this->room();
  return true;
}

bool FastPngRows::needsRoom() const {
  const Inflater& f = *inflater_;
  return f.initialised && !f.hungry && !f.ended &&
         f.produced != std::uint64_t{height_} * scanline_;
}

FastPngRows::Step FastPngRows::step(std::size_t room) {
  Inflater& f = *inflater_;
  const auto enterChunk = [&] {
    if (!crcRight(f.chunk)) return Step::kNotPlain;
    if (!f.headerSeen && f.chunk.length > 0) {
      // zlib refuses a window beyond 32 KiB (CINFO above 7), which ISA-L
      // does not check: the stream's first byte says.
      if (f.chunk.data[0] >> 4 > 7) return Step::kNotPlain;
      f.headerSeen = true;
    }
    f.enter(f.chunk);
    return Step::kGoing;
  };
  if (!f.initialised) {
    // The first IDAT chunk: the caller's check of the chunks before it
    // makes this walk safe, and it is checked again all the same.
    std::size_t pos = kPngSignature.size();
    do {
      if (!chunkAt(data_, pos, &f.chunk)) return Step::kNotPlain;
      pos = f.chunk.next;
    } while (!f.chunk.is("IDAT"));
    isal_inflate_init(&f.stream);
    f.stream.crc_flag = ISAL_ZLIB;
    f.initialised = true;
    return enterChunk();
  }
  // Bytes after the end of the stream are not of the plain form.
  if (f.ended && f.bytesAfterEnd()) return Step::kNotPlain;
  if (f.ended || f.hungry) {
    // This chunk is used up: the next is IDAT, or the stream must have
    // ended and IEND follow.
    if (!chunkAt(data_, f.chunk.next, &f.chunk)) return Step::kNotPlain;
    if (f.chunk.is("IDAT")) return enterChunk();
    if (!f.ended) return Step::kNotPlain;
    inflatedBytes_.store(f.produced);
    wake(callerWaitsFor_, f.produced);
    return f.chunk.is("IEND") && f.chunk.length == 0 && crcRight(f.chunk) ? Step::kPlain
                                                                          : Step::kNotPlain;
  }
  const std::uint64_t total = std::uint64_t{height_} * scanline_;
  if (f.produced == total) {
    // Every row is there: all that may follow is the end of the stream.
    std::uint8_t spare = 0;
    return f.inflateInto(&spare, 1) == 0 ? Step::kGoing : Step::kNotPlain;
  }
  const std::size_t mostPerCall = kRowsPerInflate * scanline_;
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>({room, total - f.produced, mostPerCall}));
  const std::int64_t gave = f.inflateInto(ring_ + f.produced % ringBytes_, want);
  if (gave < 0) return Step::kNotPlain;
  f.produced += static_cast<std::uint64_t>(gave);
  if (f.ended && f.produced != total) return Step::kNotPlain;
  return Step::kGoing;
}

bool FastPngRows::readRow(std::uint8_t* row) {
  const std::size_t rowBytes = scanline_ - 1;
  if (!doubt_ && nextRow_ < height_) {
    const std::uint64_t need = (std::uint64_t{nextRow_} + 1) * scanline_;
    if (inflatedBytes_.load() < need) {
      if (background_) {
        // Sleep until a batch of rows is there, rather than at every row.
        const std::uint64_t resume = std::min<std::uint64_t>(
            std::uint64_t{height_} * scanline_, need + (resumeRows_ - 1) * scanline_);
        sleepUntil(callerWaitsFor_, resume,
                   [&] { return inflatedBytes_.load() >= resume || finished_.load(); });
      } else {
        inflateUntil(need);
      }
      doubt_ = inflatedBytes_.load() < need;
    }
  }
  const std::uint8_t* filtered = ring_ + nextRow_ % ringRows_ * scanline_;
  if (!doubt_ && nextRow_ < height_ && filtered[0] > 4) doubt_ = true;
  if (doubt_) stop();
  if (doubt_ || nextRow_ >= height_) {
    std::memset(row, 0, width_ * 4);
    return false;
  }

  const std::uint8_t* above = rows_.data() + (1 - current_) * rowBytes;
  const std::uint8_t* current = above;
  bool repeats = true;
  // A row filtered Up to all zeros, as encoders write a repeated row, is
  // the row above again: it stays where it is, the row above the next one.
  if (nextRow_ == 0 || filtered[0] != static_cast<std::uint8_t>(PngFilter::kUp) ||
      !allZero(filtered + 1, rowBytes)) {
    std::uint8_t* into = rows_.data() + current_ * rowBytes;
    unfilterRow(filtered[0], filtered + 1, above, rowBytes, pixelBytes_, into);
    // Both rows are at hand here; most rows of a noisy image differ in
    // their first bytes.
    repeats = nextRow_ > 0 && std::memcmp(into, above, rowBytes) == 0;
    current = into;
    current_ = 1 - current_;
  }
  rowsTaken_.store(nextRow_ + 1);
  wake(threadWaitsFor_, nextRow_ + 1);
  ++nextRow_;

  if (pixelBytes_ == 4) {
    // The caller hands its rows to other threads (the resampler's workers).
    streamCopy(row, current, rowBytes);
  } else {
    for (std::size_t x = 0; x < width_; ++x) {
      row[4 * x] = current[3 * x];
      row[4 * x + 1] = current[3 * x + 1];
      row[4 * x + 2] = current[3 * x + 2];
      row[4 * x + 3] = 255;
    }
  }
  return repeats;
}

bool FastPngRows::complete() {
  // Rows left unread would keep the worker waiting for room.
  if (nextRow_ < height_) stop();
  if (background_) {
    sleepUntil(callerWaitsFor_, kAlways, [&] { return finished_.load(); });
  } else if (!doubt_ && nextRow_ == height_) {
    // The rest of the stream and IEND; otherwise the answer is no already.
    inflateUntil(kAlways);
  }
  return plain_ && !doubt_ && nextRow_ == height_;
}

}  // namespace jumpbot
