// The reduction of a screenshot to 720 pixels wide, and what it costs in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/thread_pool.h"
#include "image/image.h"

namespace jumpbot {

// The screenshot `decoded` reduced to kReducedWidth (720) pixels wide. When
// that leaves its size unchanged (it is already 720 wide) the decoded image
// itself is returned, in its own model; otherwise the result of
// resampleToWidth(decoded, kReducedWidth, pool).
Image reduceScreenshot(Image decoded, ThreadPool& pool = ThreadPool::shared());

// The model of resampleToWidth's result for a source in `model`.
PixelModel resampledModel(PixelModel model);

// `source` resampled with the three-lobe Lanczos kernel to `width` pixels wide
// and reducedSize()'s height, first along the rows and then along the
// columns, both with the factor s = source.width / width. Samples beyond an
// edge repeat the edge pixel; each pass normalises its weights and clamps
// its results to the channel range; the final values are rounded to the
// nearest integer. Straight RGBA is premultiplied before filtering and a
// paletted source is expanded to 16-bit premultiplied RGBA, so the result's
// model is kRGBA8Premultiplied, kRGBA16Premultiplied, kGray8 or kGray16.
// Palette indices without an entry read as transparent black. A height of 0
// gives an image `width` wide and 0 high with no storage.
//
// Both passes run as one row pipeline (see runRowPipeline) on the caller
// and up to pool.jobHelpers() idle workers of `pool`, through rings of
// filtered rows; every row is finished before this returns, and the result
// does not depend on the number of workers. A failure on a worker is
// raised here (see ThreadPool::run).
// `source` must hold width x height pixels of its model, and `width` must be
// positive.
Image resampleToWidth(const Image& source, std::int64_t width,
                      ThreadPool& pool = ThreadPool::shared());

// The same image as resampleToWidth(source, width) gives for the 8-bit RGBA
// image `source` (in `model`, kRGBA8 or kRGBA8Premultiplied, `sourceWidth`
// x `sourceHeight`) whose rows nextRow(row) writes into `row`, one call
// per row from the top, on the calling thread; it returns true only for a
// row that is the same as the row before it (and may say false of any
// row), and such rows are then filtered once. The full-size image is
// never held: while the caller reads on, workers run the first pass on
// batches of rows already read and the second pass on every output row
// whose window is complete, in rings of rows (see runRowPipeline), up to
// pool.jobHelpers() of `pool`'s idle workers besides the caller. A fault
// raised by nextRow passes out once every worker has stopped, as a failure
// on a worker does (see ThreadPool::run). The result's bytes are written
// into `storage` (an earlier result's, say, whose pages are in memory):
// kept as they are when it has the result's size, resized otherwise.
Image resampleRowsToWidth(PixelModel model, std::int64_t sourceWidth, std::int64_t sourceHeight,
                          const std::function<bool(std::uint8_t* row)>& nextRow,
                          std::int64_t width, ThreadPool& pool = ThreadPool::shared(),
                          std::vector<std::uint8_t> storage = {});

// The most bytes resampleToWidth(source, width) holds besides `source` and
// its result, for a source of `sourceWidth` x `sourceHeight` pixels in
// `model`, when it runs on a pool of `poolThreads` threads: the ring of
// filtered rows, the tables of both passes, a paletted source's expanded
// palette, and the scratch of every thread and the caller.
std::int64_t resampleToWidthBytes(PixelModel model, std::int64_t sourceWidth,
                                  std::int64_t sourceHeight, std::int64_t width,
                                  unsigned poolThreads);

// The most bytes resampleRowsToWidth holds besides its result, when it runs
// on a pool of `poolThreads` threads: the rings of read and of filtered
// rows, the tables of both passes, and the scratch of every thread and the
// caller.
std::int64_t resampleRowsToWidthBytes(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                      std::int64_t width, unsigned poolThreads);

}  // namespace jumpbot
