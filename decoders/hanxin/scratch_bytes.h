// Whole-image byte buffers that are reused from one decode call to the next
// on the same thread: a camera frame needs the same few buffers every time,
// and taking them fresh from the heap costs page faults on every frame.
#ifndef VELLUM_HANXIN_SCRATCH_BYTES_H
#define VELLUM_HANXIN_SCRATCH_BYTES_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hx {

// A buffer of size() bytes, taken from the thread's pool of released buffers
// (the smallest one large enough) or from the heap, and handed back to the
// pool when destroyed. The pool keeps at most a few buffers and a few
// megabytes; larger buffers go back to the heap. The contents of a fresh
// buffer are undefined.
class ScratchBytes {
public:
    ScratchBytes() = default;
    explicit ScratchBytes(size_t size) { Reset(size); }
    ~ScratchBytes() { Release(); }
    ScratchBytes(ScratchBytes&& other) noexcept;
    ScratchBytes& operator=(ScratchBytes&& other) noexcept;
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;

    // Makes the buffer size bytes long; the contents are undefined afterwards.
    // Throws std::bad_alloc when the heap has no room.
    void Reset(size_t size);
    // Reset(size) and a copy of size bytes from source.
    void Assign(const uint8_t* source, size_t size);

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    uint8_t& operator[](size_t i) { return data_[i]; }
    uint8_t operator[](size_t i) const { return data_[i]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void Release();

    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0, size_ = 0;
};

}  // namespace hx

#endif
