/*
 * Wraps the framework's Reed-Solomon decoder for codewords stored one bit per byte. Decode packs
 * the bits into m-bit symbols, has the framework decoder correct that copy, and unpacks the result
 * over the input. LowTerms supplies the polynomial for both the framework decoder and the log and
 * antilog tables, so the two work in the same field.
 */
#include "decoders/hanxin/reed_solomon.h"

#include <cstring>
#include <vector>

namespace hx {

namespace {

// Field polynomial of GF(2^m) as a bit mask of its terms below x^m.
int LowTerms(int m) {
    switch (m) {
        case 8: return 0x63;  // x^8 + x^6 + x^5 + x + 1
        case 5: return 0x05;  // x^5 + x^2 + 1
        default: return 0x03; // x^m + x + 1
    }
}

}  // namespace

GaloisField::GaloisField(int m) : m_(m), size_(1 << m) {
    std::memset(exp_, 0, sizeof exp_);
    std::memset(log_, 0, sizeof log_);
    const int low = LowTerms(m);
    const int half = size_ >> 1;
    for (int i = 0; i < m; ++i) exp_[i] = static_cast<uint16_t>(1 << i);
    exp_[m] = static_cast<uint16_t>(low);
    // Each power doubles the previous one; a set top bit is removed first and the low terms are
    // added in its place. For m = 4, 12 gives (2 * 4) ^ 3 = 11.
    for (int i = m + 1; i < size_ - 1; ++i) {
        const int prev = exp_[i - 1];
        exp_[i] = static_cast<uint16_t>(prev < half ? 2 * prev : (2 * (prev ^ half)) ^ exp_[m]);
    }
    exp_[size_ - 1] = 0;
    for (int i = 0; i < size_ - 1; ++i) log_[exp_[i]] = static_cast<uint16_t>(i);
    log_[0] = static_cast<uint16_t>(size_ - 1);
}

int GaloisField::Multiply(int a, int b) const {
    // Zero's log entry, size_ - 1, is 0 modulo size_ - 1, so without this test zero would multiply
    // like 1.
    if (a == 0 || b == 0) return 0;
    return exp_[(log_[a] + log_[b]) % (size_ - 1)];
}

int GaloisField::Divide(int a, int b) const {
    if (b == 0) return -1;
    if (a == 0) return 0;
    const int q = size_ - 1;
    // A negative difference keeps its sign under %, hence the added q: for m = 4, 1 / 2 gives -1,
    // then 14, and exp_[14] is 9.
    return exp_[((log_[a] - log_[b]) % q + q) % q];
}

RsDecoder::RsDecoder(int m) : field_(m), decoder_(m, static_cast<unsigned>((1 << m) | LowTerms(m)), 1) {}

bool RsDecoder::Decode(uint8_t* bits, int nbits, int checkBits) const {
    const int m = field_.m();
    if (bits == nullptr || nbits <= 0 || checkBits < 0) return false;
    const int n = (nbits + m - 1) / m;
    const int twoT = checkBits / m;
    if (n >= field_.size() || twoT >= n) return false;
    if (twoT == 0) return true;

    // Symbols of m bits, the first one the highest coefficient; a short last
    // symbol is padded with zero bits.
    std::vector<uint8_t> sym(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        int v = 0;
        for (int b = 0; b < m; ++b) {
            const int at = i * m + b;
            v = (v << 1) | (at < nbits ? (bits[at] & 1) : 0);
        }
        sym[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    if (decoder_.Correct(sym.data(), n, twoT) < 0) return false;
    for (int i = 0; i < n; ++i) {
        const int v = sym[static_cast<size_t>(i)];
        for (int b = 0; b < m; ++b) {
            const int at = i * m + b;
            // With 12 bits at m = 8, the second symbol ends in four padding bits, which have no
            // place in the input.
            if (at < nbits) bits[at] = static_cast<uint8_t>((v >> (m - 1 - b)) & 1);
        }
    }
    return true;
}

const RsDecoder& StructureRsDecoder() {
    static const RsDecoder decoder(4);
    return decoder;
}

const RsDecoder& DataRsDecoder() {
    static const RsDecoder decoder(8);
    return decoder;
}

}  // namespace hx
