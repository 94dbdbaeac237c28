/*
 * Sizes, clears and releases the bit plane, whose block is kept from one Reset to the next and
 * exchanged only when a larger one is needed.
 */
#include "decoders/qr/qr_stack_cover.h"

#include "decoders/qr/qr_finder_scratch.h"

#include <cstdlib>

namespace vellum::qr {

StackCover::~StackCover() { GiveFinderBlock(kBlockCover, bits_, bytes_); }

bool StackCover::Reset(int width, int height) {
    columns_ = 2 * width + 1;
    rows_ = 2 * height + 1;
    // Rounded up to whole words: width 32 gives 65 columns, so two words.
    words_ = (static_cast<size_t>(columns_) + 63) / 64;
    const size_t bytes = words_ * static_cast<size_t>(rows_) * sizeof(uint64_t);
    if (bytes > bytes_) {
        GiveFinderBlock(kBlockCover, bits_, bytes_);
        bits_ = static_cast<uint64_t*>(TakeFinderBlock(kBlockCover, bytes, &bytes_));
        if (bits_ == nullptr) return false;
    }
    ClearFinderBytes(bits_, bytes);
    return true;
}

}  // namespace vellum::qr
