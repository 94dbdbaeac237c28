/*
 * Recycles the finder search's large buffers through thread-local slots, one per FinderBlock kind.
 * A take empties the slot and hands ownership to the caller, going to the heap when the kept block
 * is missing or too small; a give refills the slot or frees the block. The array functions wrap
 * the same pair for DynArray. Slots belong to a thread, so no lock is needed.
 */
#include "decoders/qr/qr_finder_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::qr {

namespace {

// A 640 x 480 frame of noise keeps about 4 MB; the buffers of larger
// photographs go back to the heap.
constexpr size_t kMostKeptBytes = size_t{8} << 20;
// Lists start with room for this many bytes.
constexpr size_t kFirstArrayBytes = 4096;

// bytes is the sum of capacity over the filled slots, and the limit on kept memory relies on it.
// The destructor frees what remains when the thread ends.
struct Kept {
    void* block[kBlockCount] = {};
    size_t capacity[kBlockCount] = {};
    size_t bytes = 0;
    ~Kept() {
        for (void* b : block) std::free(b);
    }
};

Kept& TheKept() {
    thread_local Kept kept;
    return kept;
}

}  // namespace

namespace {

void* Take(FinderBlock which, size_t bytes, size_t* capacity, bool zeroed) {
    Kept& k = TheKept();
    void* block = k.block[which];
    size_t room = k.capacity[which];
    k.block[which] = nullptr;
    k.capacity[which] = 0;
    k.bytes -= room;
    if (block == nullptr || room < bytes) {
        // The old contents are not carried over. A request for zero bytes takes one, so that null
        // can mean out of memory.
        std::free(block);
        room = bytes > 0 ? bytes : 1;
        block = zeroed ? std::calloc(room, 1) : std::malloc(room);
        if (block == nullptr) room = 0;
    }
    *capacity = room;
    return block;
}

}  // namespace

void* TakeFinderBlock(FinderBlock which, size_t bytes, size_t* capacity) {
    return Take(which, bytes, capacity, false);
}

void* TakeZeroedFinderBlock(FinderBlock which, size_t bytes, size_t* capacity) {
    return Take(which, bytes, capacity, true);
}

void GiveFinderBlock(FinderBlock which, void* block, size_t capacity) {
    if (block == nullptr) return;
    Kept& k = TheKept();
    // If two blocks of one kind were out at once, the second to return is freed. With 6 MB kept, a
    // 3 MB block is freed too.
    if (k.block[which] != nullptr || k.bytes + capacity > kMostKeptBytes) {
        std::free(block);
        return;
    }
    k.block[which] = block;
    k.capacity[which] = capacity;
    k.bytes += capacity;
}

void ReleaseKeptFinderBlocks() {
    Kept& k = TheKept();
    for (int i = 0; i < kBlockCount; ++i) {
        std::free(k.block[i]);
        k.block[i] = nullptr;
        k.capacity[i] = 0;
    }
    k.bytes = 0;
}

void ClearFinderBytes(void* at, size_t bytes) {
    auto* p = static_cast<uint8_t*>(at);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 64 <= bytes; i += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 16), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 32), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 48), zero);
    }
#endif
    // Clears what the 64-byte rounds leave, 22 of 150 bytes, or everything without SSE2.
    if (i < bytes) std::memset(p + i, 0, bytes - i);
}

size_t KeptFinderBlockBytes() { return TheKept().bytes; }

bool TakeFinderArray(FinderBlock which, DynArray* array, int elementSize) {
    size_t room = 0;
    void* block = TakeFinderBlock(which, kFirstArrayBytes, &room);
    array->data = block;
    array->elementSize = elementSize;
    array->count = 0;
    const size_t elements = block != nullptr ? room / static_cast<size_t>(elementSize) : 0;
    array->capacity = static_cast<int32_t>(elements < INT32_MAX ? elements : INT32_MAX);
    if (block == nullptr || array->capacity < 1) {
        std::free(block);
        array->data = nullptr;
        array->capacity = 0;
        return false;
    }
    return true;
}

void GiveFinderArray(FinderBlock which, DynArray* array) {
    // The size is rebuilt from whole elements, so it can fall short of the real block: 4096 bytes
    // hold 341 elements of 12 bytes and come back as 4092.
    if (array->data != nullptr)
        GiveFinderBlock(which, array->data, static_cast<size_t>(array->capacity) * static_cast<size_t>(array->elementSize));
    array->data = nullptr;
    array->count = 0;
    array->capacity = 0;
}

}  // namespace vellum::qr
