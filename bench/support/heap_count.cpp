// malloc, calloc, realloc, free and the aligned allocators of this program,
// each block carrying a header with its size and where the underlying block
// starts, so that every free knows what it gives back.
#include "bench/support/heap_count.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <errno.h>

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
}

namespace {

std::atomic<long long> g_live{0};      // every block, counted or not
std::atomic<long long> g_base{0};
std::atomic<long long> g_peak{0};
std::atomic<bool> g_counting{false};

struct Header {
    size_t size;
    size_t offset;  // from the underlying block's start to the user's pointer
};
// Plain blocks are shifted by this much, and 16 keeps the 16-byte alignment that glibc's malloc
// gives on 64-bit platforms.
constexpr size_t kHeader = 16;
static_assert(sizeof(Header) <= kHeader);

// Moves g_live whether or not counting is on, so a block allocated before Start and freed after it
// still balances.
void Note(long long delta) {
    const long long now = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
    if (!g_counting.load(std::memory_order_relaxed)) return;
    long long peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread has stored now or another
    // has stored at least as much.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

Header* HeaderOf(void* p) { return reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader); }

// Writes the header just below the user pointer and counts n, the size asked for, without header
// or padding.
void* Place(void* raw, size_t offset, size_t n) {
    if (raw == nullptr) return nullptr;
    char* user = static_cast<char*>(raw) + offset;
    Header h{n, offset};
    std::memcpy(user - kHeader, &h, sizeof h);
    Note(static_cast<long long>(n));
    return user;
}

void* Aligned(size_t alignment, size_t n) {
    if (alignment < kHeader) alignment = kHeader;
    if (n > SIZE_MAX - alignment - kHeader) return nullptr;
    // Room for the worst shift: with alignment 64 and raw at 0x1010, start is 0x1020 and user
    // 0x1040, an offset of 48. The offset can reach 79 at most, which the 64 + 16 extra bytes
    // cover.
    void* raw = __libc_malloc(n + alignment + kHeader);
    if (raw == nullptr) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw) + kHeader;
    const uintptr_t user = (start + alignment - 1) & ~(uintptr_t{alignment} - 1);
    return Place(raw, user - reinterpret_cast<uintptr_t>(raw), n);
}

}  // namespace

namespace benchheap {

void Start() {
    // The peak starts at the baseline, so Stop gives 0 when the heap never rises above it.
    g_base = g_live.load();
    g_peak = g_base.load();
    g_counting = true;
}

long long Stop() {
    g_counting = false;
    return g_peak.load() - g_base.load();
}

}  // namespace benchheap

extern "C" {

void* malloc(size_t n) {
    if (n > SIZE_MAX - kHeader) return nullptr;
    return Place(__libc_malloc(n + kHeader), kHeader, n);
}

void* calloc(size_t a, size_t b) {
    // Dividing first keeps both a * b and the added header from wrapping.
    if (b != 0 && a > (SIZE_MAX - kHeader) / b) return nullptr;
    return Place(__libc_calloc(1, a * b + kHeader), kHeader, a * b);
}

void free(void* p) {
    if (p == nullptr) return;
    Header h;
    std::memcpy(&h, HeaderOf(p), sizeof h);
    Note(-static_cast<long long>(h.size));
    __libc_free(static_cast<char*>(p) - h.offset);
}

void* realloc(void* p, size_t n) {
    if (p == nullptr) return malloc(n);
    if (n == 0) {
        free(p);
        return nullptr;
    }
    // Old and new block are both live until the copy is done, so growing 100 bytes to 200 lifts
    // the count by 200 before 100 are given back. If malloc fails, p stays valid.
    void* q = malloc(n);
    if (q == nullptr) return nullptr;
    Header h;
    std::memcpy(&h, HeaderOf(p), sizeof h);
    std::memcpy(q, p, h.size < n ? h.size : n);
    free(p);
    return q;
}

void* reallocarray(void* p, size_t a, size_t b) {
    if (b != 0 && a > SIZE_MAX / b) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, a * b);
}

void* aligned_alloc(size_t alignment, size_t n) { return Aligned(alignment, n); }
void* memalign(size_t alignment, size_t n) { return Aligned(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0) return EINVAL;
    void* p = Aligned(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

size_t malloc_usable_size(void* p) {
    if (p == nullptr) return 0;
    Header h;
    std::memcpy(&h, HeaderOf(p), sizeof h);
    return h.size;
}

}  // extern "C"
