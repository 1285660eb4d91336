// The reduction's public face: the resampler's entry points and their byte figures.
#include "resample/resample.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "base/buffer_cache.h"
#include "resample/filter_table.h"
#include "resample/horizontal_pass.h"
#include "resample/kernels.h"
#include "resample/passes.h"
#include "resample/resample_on.h"
#include "resample/row_load.h"
#include "resample/row_pipeline.h"

namespace jumpbot {

namespace {

// Resamples `source` to `size` into `output` on `kernels`, `C` samples per
// pixel stored as T. Weights, sums and the filtered rows are
// single-precision floats: every value is an integer of at most 16 bits
// before filtering, so a result differs from the same filter computed in
// double by a few hundredths at most, and from the exact value by at most 1
// (8 and 16 bits). The source rows are all there: the pipeline reads
// nothing.
template <int C, typename T>
void resample(const Kernels& kernels, const Image& source, ImageSize size, ThreadPool& pool,
              std::vector<T>& output) {
  const double maxValue = std::numeric_limits<T>::max();
  const PassTables tables = passTablesFor(source.width, source.height, size);
  const FilterTable& across = *tables.across;
  const PaletteTable palette =
      source.model == PixelModel::kPaletted ? expandPalette(source.palette) : PaletteTable{};
  RowPipeline pipeline;
  runPasses(
      tables, kernels, source.width, source.height, size, C, pipeline, pool,
      [&](std::int64_t r, float* row, float* into) {
        loadImageRow(kernels, source, r, palette, row);
        filterRow(kernels, C, row, across, maxValue, into);
        return false;
      },
      [](std::int64_t r) { return r; }, output);
}

// Source rows the caller may read ahead of the first pass.
constexpr std::int64_t kReadRing = 128;

// The buffers of resampleRowsToWidth besides those of its passes, sized
// once: it allocates them from this, and resampleRowsToWidthBytes states
// their bytes from it.
struct ReadPlan {
  // Source rows read and not yet through the first pass (RowPipeline's
  // readRing), each `rowBytes` bytes, with the identity of each: no more
  // rows than the source has, and at least the pipeline's fewest.
  std::int64_t rows = 0;
  std::size_t rowBytes = 0;
};

ReadPlan planRead(std::int64_t sourceWidth, std::int64_t sourceHeight) {
  return {std::clamp<std::int64_t>(sourceHeight, 8, kReadRing),
          static_cast<std::size_t>(sourceWidth) * 4};
}

std::int64_t readPlanBytes(const ReadPlan& plan) {
  return plan.rows * static_cast<std::int64_t>(plan.rowBytes + sizeof(std::int64_t));
}

// The pipeline of resampleRowsToWidth on `pool` and `kernels`.
void resampleRows(const Kernels& kernels, std::int64_t sourceWidth, std::int64_t sourceHeight,
                  const std::function<bool(std::uint8_t*)>& nextRow, ImageSize size,
                  PixelModel model, ThreadPool& pool, std::vector<std::uint8_t>& output) {
  const PassTables tables = passTablesFor(sourceWidth, sourceHeight, size);
  const FilterTable& across = *tables.across;
  const PaletteTable palette{};
  constexpr double kMax = 255;

  const ReadPlan plan = planRead(sourceWidth, sourceHeight);
  RowPipeline pipeline;
  pipeline.readRing = plan.rows;
  // Each row is read into before it is used: kept and not cleared, as the
  // rings of runPasses are.
  CachedBuffer decodedBuffer(static_cast<std::size_t>(plan.rows) * plan.rowBytes);
  std::uint8_t* const decoded = decodedBuffer.as<std::uint8_t>();
  const auto decodedRow = [&](std::int64_t r) {
    return decoded + static_cast<std::size_t>(r % plan.rows) * plan.rowBytes;
  };
  // The identity of each row read, from what nextRow says of it: a row the
  // same as the one above it (the game's background is one colour a row,
  // and neighbouring rows often share it) has that row's identity.
  std::vector<std::int64_t> identities(static_cast<std::size_t>(plan.rows));
  const auto identityOf = [&](std::int64_t r) {
    return identities[static_cast<std::size_t>(r % plan.rows)];
  };
  std::int64_t lastIdentity = 0;
  pipeline.read = [&](std::int64_t r) {
    const bool repeats = nextRow(decodedRow(r));
    lastIdentity = r > 0 && repeats ? lastIdentity : r;
    identities[static_cast<std::size_t>(r % plan.rows)] = lastIdentity;
  };
  runPasses(
      tables, kernels, sourceWidth, sourceHeight, size, 4, pipeline, pool,
      [&](std::int64_t r, float* row, float* into) {
        const std::uint8_t* source = decodedRow(r);
        const auto width = static_cast<std::size_t>(sourceWidth);
        if (uniformRgba(source, width)) {
          // A row of one colour (most of the game's background).
          float pixel[4];
          loadRow(kernels, model, source, 1, palette, pixel);
          filterUniformRow(4, pixel, across, kMax, row, into);
          return true;
        }
        loadRow(kernels, model, source, width, palette, row);
        filterRow(kernels, 4, row, across, kMax, into);
        return false;
      },
      identityOf, output);
}

}  // namespace

PixelModel resampledModel(PixelModel model) {
  switch (model) {
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
      return PixelModel::kRGBA8Premultiplied;
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16:
    case PixelModel::kPaletted:
      return PixelModel::kRGBA16Premultiplied;
    case PixelModel::kGray8:
      return PixelModel::kGray8;
    case PixelModel::kGray16:
      return PixelModel::kGray16;
  }
  return model;
}

Image resampleToWidth(const Image& source, std::int64_t width, ThreadPool& pool) {
  return resampleToWidthOn(chosenKernels(), source, width, pool);
}

Image resampleToWidthOn(const Kernels& kernels, const Image& source, std::int64_t width,
                        ThreadPool& pool) {
  const ImageSize size = reducedSize(source.width, source.height, width);
  Image result;
  result.model = resampledModel(source.model);
  result.width = size.width;
  result.height = size.height;
  if (size.width <= 0 || size.height <= 0) return result;

  switch (result.model) {
    case PixelModel::kRGBA8Premultiplied:
      resample<4>(kernels, source, size, pool, result.bytes);
      break;
    case PixelModel::kRGBA16Premultiplied:
      resample<4>(kernels, source, size, pool, result.words);
      break;
    case PixelModel::kGray8:
      resample<1>(kernels, source, size, pool, result.bytes);
      break;
    case PixelModel::kGray16:
      resample<1>(kernels, source, size, pool, result.words);
      break;
    default:
      break;  // resampledModel() yields only the four models above
  }
  return result;
}

Image resampleRowsToWidth(PixelModel model, std::int64_t sourceWidth, std::int64_t sourceHeight,
                          const std::function<bool(std::uint8_t* row)>& nextRow,
                          std::int64_t width, ThreadPool& pool, std::vector<std::uint8_t> storage) {
  return resampleRowsToWidthOn(chosenKernels(), model, sourceWidth, sourceHeight, nextRow, width,
                               pool, std::move(storage));
}

Image resampleRowsToWidthOn(const Kernels& kernels, PixelModel model, std::int64_t sourceWidth,
                            std::int64_t sourceHeight,
                            const std::function<bool(std::uint8_t* row)>& nextRow,
                            std::int64_t width, ThreadPool& pool,
                            std::vector<std::uint8_t> storage) {
  const ImageSize size = reducedSize(sourceWidth, sourceHeight, width);
  Image result;
  result.model = PixelModel::kRGBA8Premultiplied;
  result.width = size.width;
  result.height = size.height;
  if (size.width <= 0 || size.height <= 0) {
    // Nothing to filter: the rows are still read, so that every fault of
    // the source shows.
    std::vector<std::uint8_t> row(planRead(sourceWidth, sourceHeight).rowBytes);
    for (std::int64_t y = 0; y < sourceHeight; ++y) nextRow(row.data());
    return result;
  }
  result.bytes = std::move(storage);
  resampleRows(kernels, sourceWidth, sourceHeight, nextRow, size, model, pool, result.bytes);
  return result;
}

std::int64_t resampleToWidthBytes(PixelModel model, std::int64_t sourceWidth,
                                  std::int64_t sourceHeight, std::int64_t width,
                                  unsigned poolThreads) {
  const ImageSize size = reducedSize(sourceWidth, sourceHeight, width);
  if (size.width <= 0 || size.height <= 0) return 0;
  const std::int64_t palette = model == PixelModel::kPaletted ? sizeof(PaletteTable) : 0;
  const auto samples = static_cast<std::size_t>(samplesPerPixel(resampledModel(model)));
  return passesBytes(passTablesFor(sourceWidth, sourceHeight, size), sourceWidth, size, samples,
                     poolThreads) +
         palette;
}

std::int64_t resampleRowsToWidthBytes(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                      std::int64_t width, unsigned poolThreads) {
  const ImageSize size = reducedSize(sourceWidth, sourceHeight, width);
  const ReadPlan read = planRead(sourceWidth, sourceHeight);
  // Nothing to filter: the one row read into.
  if (size.width <= 0 || size.height <= 0) return static_cast<std::int64_t>(read.rowBytes);
  return readPlanBytes(read) +
         passesBytes(passTablesFor(sourceWidth, sourceHeight, size), sourceWidth, size, 4,
                     poolThreads);
}

Image reduceScreenshot(Image decoded, ThreadPool& pool) {
  const ImageSize size = reducedSize(decoded.width, decoded.height, kReducedWidth);
  if (size.width == decoded.width && size.height == decoded.height) return decoded;
  return resampleToWidth(decoded, kReducedWidth, pool);
}

}  // namespace jumpbot
