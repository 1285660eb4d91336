// Tests of the row pipeline: each row passes once through slots that still hold it; faults.
#include "resample/row_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "base/thread_pool.h"

namespace jumpbot {
namespace {

// The windows of a Lanczos-3 pass from `rows` rows to `outputRows`: as
// wide as the resampler's, clamped to the rows.
struct Windows {
  std::vector<std::int64_t> begin;
  std::vector<std::int64_t> end;
};

Windows lanczosWindows(std::int64_t rows, std::int64_t outputRows) {
  const double scale = static_cast<double>(rows) / static_cast<double>(outputRows);
  const double radius = 3 * std::max(scale, 1.0);
  Windows w;
  for (std::int64_t y = 0; y < outputRows; ++y) {
    const double centre = scale * (static_cast<double>(y) + 0.5) - 0.5;
    const auto first = static_cast<std::int64_t>(std::floor(centre - radius)) + 1;
    const auto last = static_cast<std::int64_t>(std::ceil(centre + radius)) - 1;
    w.begin.push_back(std::clamp<std::int64_t>(first, 0, rows - 1));
    w.end.push_back(std::clamp<std::int64_t>(last, 0, rows - 1) + 1);
  }
  return w;
}

// A little busy work, longer for some rows, so that the threads' order
// varies from run to run.
void jitter(std::int64_t row) {
  if (row % 7 == 3) std::this_thread::yield();
  volatile int sink = 0;
  for (int i = 0; i < static_cast<int>(row % 5) * 200; ++i) sink = sink + i;
}

// Every source row is read once, in order; every filtered row is made once
// from its source row while that is still in its slot; every output row is
// made once from filtered rows that are still in their slots, as are the
// rows of their batches of the first pass before them. The rings are
// the smallest allowed and larger, the windows narrower and wider than a
// batch, the pools from the caller alone to more threads than batches; a
// schedule that stalls hangs here.
TEST(RowPipelineTest, EachRowPassesOnceThroughSlotsThatStillHoldIt) {
  struct Shape {
    std::int64_t rows;
    std::int64_t outputRows;
  };
  const Shape shapes[] = {{1, 1}, {1, 2}, {7, 3}, {8, 8}, {9, 4}, {100, 66},
                          {2340, 1560}, {3200, 1600}, {5000, 900}, {500, 720}};
  for (const Shape& shape : shapes) {
    const Windows windows = lanczosWindows(shape.rows, shape.outputRows);
    const std::int64_t smallest = smallestFilteredRing(windows.begin, windows.end);
    for (const std::int64_t readRing : {std::int64_t{8}, std::int64_t{13}, std::int64_t{128}}) {
      for (const std::int64_t extra : {std::int64_t{0}, std::int64_t{5}, std::int64_t{128}}) {
        for (const unsigned threads : {0u, 1u, 3u, 7u}) {
          const std::string name = std::to_string(shape.rows) + " to " +
                                   std::to_string(shape.outputRows) + ", read ring " +
                                   std::to_string(readRing) + ", filtered ring " +
                                   std::to_string(smallest + extra) + ", " +
                                   std::to_string(threads) + " threads";
          SCOPED_TRACE(name);
          ThreadPool pool(threads);
          RowPipeline p;
          p.sourceRows = shape.rows;
          p.windowBegin = windows.begin;
          p.windowEnd = windows.end;
          p.readRing = readRing;
          p.filteredRing = smallest + extra;
          std::vector<std::int64_t> readSlots(static_cast<std::size_t>(readRing), -1);
          std::vector<std::int64_t> filteredSlots(static_cast<std::size_t>(p.filteredRing), -1);
          std::vector<std::int64_t> batchOf(static_cast<std::size_t>(shape.rows), -1);
          std::vector<std::atomic<int>> firsts(static_cast<std::size_t>(shape.rows));
          std::vector<std::atomic<int>> seconds(static_cast<std::size_t>(shape.outputRows));
          std::atomic<int> faults{0};
          std::int64_t nextRead = 0;
          std::atomic<bool> wrongOrder{false};
          p.read = [&](std::int64_t row) {
            if (row != nextRead++) wrongOrder = true;
            readSlots[static_cast<std::size_t>(row % readRing)] = row;
          };
          p.first = [&](std::int64_t begin, std::int64_t end, unsigned worker) {
            if (worker > threads) ++faults;
            for (std::int64_t r = begin; r < end; ++r) {
              jitter(r);
              if (readSlots[static_cast<std::size_t>(r % readRing)] != r) ++faults;
              filteredSlots[static_cast<std::size_t>(r % p.filteredRing)] = r;
              batchOf[static_cast<std::size_t>(r)] = begin;
              firsts[static_cast<std::size_t>(r)].fetch_add(1);
            }
          };
          p.second = [&](std::int64_t begin, std::int64_t end, unsigned worker) {
            if (worker > threads) ++faults;
            for (std::int64_t y = begin; y < end; ++y) {
              jitter(y);
              const auto u = static_cast<std::size_t>(y);
              for (std::int64_t r = windows.begin[u]; r < windows.end[u]; ++r) {
                for (std::int64_t h = batchOf[static_cast<std::size_t>(r)]; h <= r; ++h) {
                  if (h < 0 || filteredSlots[static_cast<std::size_t>(h % p.filteredRing)] != h) {
                    ++faults;
                  }
                }
              }
              seconds[u].fetch_add(1);
            }
          };
          runRowPipeline(p, pool, threads);
          EXPECT_FALSE(wrongOrder);
          EXPECT_EQ(nextRead, shape.rows);
          EXPECT_EQ(faults.load(), 0);
          EXPECT_TRUE(std::all_of(firsts.begin(), firsts.end(), [](auto& n) { return n == 1; }));
          EXPECT_TRUE(std::all_of(seconds.begin(), seconds.end(), [](auto& n) { return n == 1; }));
        }
      }
    }
  }
}

// A fault in reading passes out after every worker has stopped, whether
// the rings are full or not, and the pool takes the next job.
TEST(RowPipelineTest, AFaultInReadingStopsTheWorkersFirst) {
  const Windows windows = lanczosWindows(2340, 1560);
  for (const unsigned threads : {0u, 3u}) {
    ThreadPool pool(threads);
    for (const std::int64_t failing : {std::int64_t{0}, std::int64_t{9}, std::int64_t{1500}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, failing at row " + std::to_string(failing));
      std::atomic<int> running{0};
      std::atomic<bool> ranAfterReturn{false};
      std::atomic<bool> returned{false};
      RowPipeline p;
      p.sourceRows = 2340;
      p.windowBegin = windows.begin;
      p.windowEnd = windows.end;
      p.readRing = 128;
      p.filteredRing = smallestFilteredRing(windows.begin, windows.end);
      p.read = [&](std::int64_t row) {
        if (row == failing) throw Fault("bad row");
      };
      const auto batch = [&](std::int64_t begin, std::int64_t, unsigned) {
        ++running;
        jitter(begin);
        std::this_thread::yield();
        if (returned) ranAfterReturn = true;
        --running;
      };
      p.first = batch;
      p.second = batch;
      EXPECT_THROW(runRowPipeline(p, pool, threads), Fault);
      returned = true;
      EXPECT_EQ(running.load(), 0);
      std::atomic<int> ran{0};
      p.read = [](std::int64_t) {};
      p.first = [&](std::int64_t, std::int64_t, unsigned) { ++ran; };
      p.second = [](std::int64_t, std::int64_t, unsigned) {};
      runRowPipeline(p, pool, threads);
      EXPECT_EQ(ran.load(), 2340 / 8 + 1);
      EXPECT_FALSE(ranAfterReturn);
    }
  }
}

}  // namespace
}  // namespace jumpbot
