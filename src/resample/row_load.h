// Source rows made filterable: loading each pixel model's row as floats, and the palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "resample/kernels.h"

namespace jumpbot {

// A palette expanded to premultiplied 16-bit RGBA for all 256 indices;
// indices without an entry are transparent black.
using PaletteTable = std::array<std::array<float, 4>, 256>;

PaletteTable expandPalette(const std::vector<PaletteEntry>& palette);

// Writes the row at `p` (`width` pixels stored in `model`) to `out` as
// filterable samples: premultiplied RGBA (four per pixel: a straight row
// premultiplied, with x * a / 255 truncated, or read as it is when it is
// opaque; a paletted row through `palette`) or grey (one per pixel).
// T is std::uint8_t for the 8-bit and the paletted models, std::uint16_t
// for the 16-bit ones.
template <typename T>
void loadRow(const Kernels& kernels, PixelModel model, const T* p, std::size_t width,
             const PaletteTable& palette, float* out);

// loadRow of row `y` of `source`.
void loadImageRow(const Kernels& kernels, const Image& source, std::int64_t y,
                  const PaletteTable& palette, float* out);

// Whether the `width` RGBA pixels at `p` are all the same.
bool uniformRgba(const std::uint8_t* p, std::size_t width);

}  // namespace jumpbot
