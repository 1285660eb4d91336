// The owner of a libspng context, for every user of libspng in the tree.
#pragma once

// The owner of a libspng context, for every user of libspng in the tree.

#include <memory>

// libspng's context.
struct spng_ctx;

namespace jumpbot {

// Frees a libspng context with spng_ctx_free.
struct SpngContextDeleter {
  void operator()(spng_ctx* ctx) const;
};

// A libspng context, freed when its owner goes.
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

// A new libspng context made with `flags` (spng_ctx_new's: 0 for a decoder,
// SPNG_CTX_ENCODER for an encoder) whose memory, zlib's state within it
// included, comes from the program's operator new, so that it is held and
// counted as every other allocation is. Empty when libspng cannot make one.
SpngContext makeSpngContext(int flags);

}  // namespace jumpbot
