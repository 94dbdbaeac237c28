/*
 * Hands out byte buffers from a per-thread free list so that repeated work can avoid the heap.
 * Reset keeps the current buffer if it is large enough; otherwise it releases it and takes the
 * tightest pooled fit or a new allocation. Release, also run by the destructor and by move
 * assignment, puts the buffer in the pool while both limits hold and frees it otherwise.
 */
#include "decoders/hanxin/scratch_bytes.h"

#include <cstring>
#include <utility>
#include <vector>

namespace hx {

namespace {

// Enough for the first path and the second look's views of a 640 x 480
// frame; the 2x enlargements and photographs beyond that size take most of
// their buffers from the heap.
constexpr size_t kMaxPooled = 8;
constexpr size_t kMaxPooledBytes = size_t{4} << 20;

struct Pooled {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
};

struct Pool {
    Pool() { free.reserve(kMaxPooled); }  // Release never allocates
    std::vector<Pooled> free;
    size_t bytes = 0;
};

Pool& ThePool() {
    thread_local Pool pool;
    return pool;
}

}  // namespace

ScratchBytes::ScratchBytes(ScratchBytes&& other) noexcept
    : data_(std::move(other.data_)), capacity_(other.capacity_), size_(other.size_) {
    // The capacity must drop to zero with the pointer, or a later Reset on the moved-from object
    // could return early with no memory behind it.
    other.capacity_ = other.size_ = 0;
}

ScratchBytes& ScratchBytes::operator=(ScratchBytes&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::move(other.data_);
        capacity_ = other.capacity_;
        size_ = other.size_;
        other.capacity_ = other.size_ = 0;
    }
    return *this;
}

void ScratchBytes::Reset(size_t size) {
    if (size <= capacity_) {
        size_ = size;
        return;
    }
    Release();
    Pool& pool = ThePool();
    // An index equal to the list's size means no fit has been found.
    size_t best = pool.free.size();
    for (size_t i = 0; i < pool.free.size(); ++i)
        if (pool.free[i].capacity >= size && (best == pool.free.size() || pool.free[i].capacity < pool.free[best].capacity))
            best = i;
    if (best < pool.free.size()) {
        data_ = std::move(pool.free[best].data);
        capacity_ = pool.free[best].capacity;
        pool.bytes -= capacity_;
        pool.free.erase(pool.free.begin() + static_cast<std::ptrdiff_t>(best));
    } else {
        data_.reset(new uint8_t[size]);
        capacity_ = size;
    }
    size_ = size;
}

void ScratchBytes::Assign(const uint8_t* source, size_t size) {
    Reset(size);
    if (size > 0) std::memcpy(data_.get(), source, size);
}

void ScratchBytes::Release() {
    if (!data_) return;
    Pool& pool = ThePool();
    // The byte limit counts idle buffers only: Reset subtracts a buffer's capacity when it takes
    // one out.
    if (pool.free.size() < kMaxPooled && pool.bytes + capacity_ <= kMaxPooledBytes) {
        pool.bytes += capacity_;
        pool.free.push_back({std::move(data_), capacity_});
    }
    data_.reset();
    capacity_ = size_ = 0;
}

}  // namespace hx
