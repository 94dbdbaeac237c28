/*
 * Keeps a ring of matrix copies and matches new matrices against them by version, hash and finally
 * bytes, so a hash collision cannot give a false match. Hold copies into the slot at next_ but
 * leaves its version 0, which Known cannot match. HeldFailed then sets the version and advances
 * the ring; without that call, the next Hold reuses the slot.
 */
#include "decoders/qr/qr_failed_matrices.h"

#include <cstdlib>
#include <cstring>

namespace vellum::qr {

namespace {

uint64_t HashOf(const uint8_t* m, int bytes) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < bytes; ++i) h = (h ^ m[i]) * 1099511628211ull;
    return h;
}

int Side(int version) { return 4 * version + 17; }

}  // namespace

FailedMatrices::~FailedMatrices() {
    for (Entry& e : entries_) std::free(e.bytes);
}

bool FailedMatrices::Known(const uint8_t* matrix, int version) const {
    if (version < 1 || version > 40) return false;
    const int bytes = Side(version) * Side(version);
    const uint64_t h = HashOf(matrix, bytes);
    for (const Entry& e : entries_)
        if (e.version == version && e.hash == h && std::memcmp(e.bytes, matrix, static_cast<size_t>(bytes)) == 0)
            return true;
    return false;
}

void FailedMatrices::Hold(const uint8_t* matrix, int version) {
    held_ = 0;
    if (version < 1 || version > 40) return;
    const int bytes = Side(version) * Side(version);
    Entry& e = entries_[next_];
    e.version = 0;
    if (e.capacity < bytes) {
        auto* grown = static_cast<uint8_t*>(std::realloc(e.bytes, static_cast<size_t>(bytes)));
        // The entry still owns its old block after a failed realloc, and held_ stays 0, so
        // HeldFailed does nothing.
        if (grown == nullptr) return;
        e.bytes = grown;
        e.capacity = bytes;
    }
    std::memcpy(e.bytes, matrix, static_cast<size_t>(bytes));
    e.hash = HashOf(matrix, bytes);
    held_ = version;
}

void FailedMatrices::HeldFailed() {
    if (held_ == 0) return;
    entries_[next_].version = held_;
    held_ = 0;
    next_ = (next_ + 1) % kEntries;
}

}  // namespace vellum::qr
