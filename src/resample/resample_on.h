// The resampler's entry points on a kernel set of the caller's choice, as the tests compare them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/thread_pool.h"
#include "image/image.h"
#include "resample/kernels.h"

namespace jumpbot {

// resampleToWidth(source, width, pool) on `kernels` rather than on
// chosenKernels(); the same bytes whichever set runs. `kernels` must be
// one this processor runs (kPlainKernels, or what avx2Kernels() gives).
Image resampleToWidthOn(const Kernels& kernels, const Image& source, std::int64_t width,
                        ThreadPool& pool);

// resampleRowsToWidth(model, ..., storage) on `kernels`, likewise.
Image resampleRowsToWidthOn(const Kernels& kernels, PixelModel model, std::int64_t sourceWidth,
                            std::int64_t sourceHeight,
                            const std::function<bool(std::uint8_t* row)>& nextRow,
                            std::int64_t width, ThreadPool& pool,
                            std::vector<std::uint8_t> storage);

}  // namespace jumpbot
