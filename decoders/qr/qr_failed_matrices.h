// Sampled module matrices that failed to decode, remembered for one
// candidate: the centre reader reads a candidate under several maps (the
// alignment pattern's, the parallelogram's, a fitted corner's) and with two
// threshold levels each, and on a sharp frame most of those grids come out
// the same bit for bit. Decoding is a function of the matrix and the
// version alone, so a matrix that failed once fails again and is not
// decoded twice (a decode that ran out of memory is not remembered).
#ifndef VELLUM_QR_FAILED_MATRICES_H
#define VELLUM_QR_FAILED_MATRICES_H

#include <cstdint>

namespace vellum::qr {

class FailedMatrices {
public:
    FailedMatrices() = default;
    FailedMatrices(const FailedMatrices&) = delete;
    FailedMatrices& operator=(const FailedMatrices&) = delete;
    ~FailedMatrices();

    // Whether this N x N matrix (N = 4 * version + 17, as handed to the
    // decoder, before unmasking) failed to decode at this version already.
    bool Known(const uint8_t* matrix, int version) const;
    // Keeps a copy of the matrix about to be decoded (the decoder unmasks it
    // in place), in the place of the oldest entry.
    void Hold(const uint8_t* matrix, int version);
    // The held matrix failed to decode (not for lack of memory): it is
    // remembered. Out of memory in Hold:
    // nothing is remembered (every matrix is decoded).
    void HeldFailed();

private:
    static constexpr int kEntries = 8;
    struct Entry {
        int version = 0;
        uint64_t hash = 0;
        uint8_t* bytes = nullptr;  // malloc-owned, N x N
        int capacity = 0;
    };
    Entry entries_[kEntries];
    int next_ = 0;
    int held_ = 0;  // the version of the held matrix, 0 when none
};

}  // namespace vellum::qr

#endif
