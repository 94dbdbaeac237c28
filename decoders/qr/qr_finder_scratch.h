// The finder search's large buffers, kept on the thread within a search and,
// after a busy frame (noise, dense texture), for the next search: a camera
// frame needs the same buffers every time, and on busy frames a block taken
// fresh from the heap (mark planes, hit and stack lists of a few hundred
// kilobytes each) costs hundreds of page faults. After any other frame the
// search hands them back to the heap (ReleaseKeptFinderBlocks), so that they
// do not add to the peak of the rest of the decode.
#ifndef VELLUM_QR_FINDER_SCRATCH_H
#define VELLUM_QR_FINDER_SCRATCH_H

#include "decoders/framework/containers.h"

#include <cstddef>

namespace vellum::qr {

enum FinderBlock {
    kBlockMarks,
    kBlockHits,
    kBlockRowStacks,
    kBlockColumnStacks,
    kBlockVisited,
    kBlockExtents,
    kBlockCover,
    kBlockCount
};

// A block of at least `bytes` (its size in *capacity), the one the thread
// kept for `which` when large enough; null when out of memory. The contents
// are undefined.
void* TakeFinderBlock(FinderBlock which, size_t bytes, size_t* capacity);
// The same for blocks that are all zero: a block taken fresh is cleared
// (calloc: pages never written stay untouched), and whoever hands one back
// has cleared what it wrote.
void* TakeZeroedFinderBlock(FinderBlock which, size_t bytes, size_t* capacity);
// Hands a block back: kept for `which` while the thread keeps at most a few
// megabytes in all, freed otherwise.
void GiveFinderBlock(FinderBlock which, void* block, size_t capacity);

// Zeroes `bytes` bytes at `at` with plain vector stores: the planes the
// search hands back cleared are a few hundred kilobytes, which the C
// library's memset clears with a string instruction.
void ClearFinderBytes(void* at, size_t bytes);

// Frees every block the thread keeps.
void ReleaseKeptFinderBlocks();
// The bytes the thread keeps (for tests).
size_t KeptFinderBlockBytes();

// A DynArray of elementSize-byte elements on the block kept for `which`
// (empty, the kept block's room); false when out of memory.
bool TakeFinderArray(FinderBlock which, DynArray* array, int elementSize);
// Hands the array's block back and leaves it empty without one.
void GiveFinderArray(FinderBlock which, DynArray* array);

}  // namespace vellum::qr

#endif
