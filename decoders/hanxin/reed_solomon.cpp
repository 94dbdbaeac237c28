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
    for (int i = m + 1; i < size_ - 1; ++i) {
        const int prev = exp_[i - 1];
        exp_[i] = static_cast<uint16_t>(prev < half ? 2 * prev : (2 * (prev ^ half)) ^ exp_[m]);
    }
    exp_[size_ - 1] = 0;
    for (int i = 0; i < size_ - 1; ++i) log_[exp_[i]] = static_cast<uint16_t>(i);
    log_[0] = static_cast<uint16_t>(size_ - 1);
}

int GaloisField::Multiply(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    return exp_[(log_[a] + log_[b]) % (size_ - 1)];
}

int GaloisField::Divide(int a, int b) const {
    if (b == 0) return -1;
    if (a == 0) return 0;
    const int q = size_ - 1;
    return exp_[((log_[a] - log_[b]) % q + q) % q];
}

bool RsDecoder::Decode(uint8_t* bits, int nbits, int checkBits) const {
    const int m = field_.m();
    if (bits == nullptr || nbits <= 0 || checkBits < 0) return false;
    const int n = (nbits + m - 1) / m;
    const int twoT = checkBits / m;
    if (n >= field_.size() || twoT >= n) return false;
    if (twoT == 0) return true;

    std::vector<int> sym(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        int v = 0;
        for (int b = 0; b < m; ++b) {
            const int at = i * m + b;
            v = (v << 1) | (at < nbits ? (bits[at] & 1) : 0);
        }
        sym[static_cast<size_t>(i)] = v;
    }

    // Syndromes S_j = r(alpha^j), j = 1 .. 2t.
    std::vector<int> s(static_cast<size_t>(twoT) + 1, 0);
    bool clean = true;
    for (int j = 1; j <= twoT; ++j) {
        const int x = field_.Power(j);
        int acc = 0;
        for (int i = 0; i < n; ++i) acc = field_.Multiply(acc, x) ^ sym[static_cast<size_t>(i)];
        s[static_cast<size_t>(j)] = acc;
        if (acc != 0) clean = false;
    }
    if (clean) return true;

    // Berlekamp-Massey: error locator lambda(x), lambda[0] = 1.
    std::vector<int> lambda(static_cast<size_t>(twoT) + 2, 0), prev(lambda.size(), 0), tmp(lambda.size(), 0);
    lambda[0] = 1;
    prev[0] = 1;
    int len = 0, shift = 1, prevDisc = 1;
    for (int r = 0; r < twoT; ++r) {
        int disc = s[static_cast<size_t>(r) + 1];
        for (int i = 1; i <= len; ++i)
            disc ^= field_.Multiply(lambda[static_cast<size_t>(i)], s[static_cast<size_t>(r - i) + 1]);
        if (disc == 0) {
            ++shift;
            continue;
        }
        const int coef = field_.Divide(disc, prevDisc);
        tmp = lambda;
        for (size_t i = 0; i + static_cast<size_t>(shift) < lambda.size(); ++i)
            lambda[i + static_cast<size_t>(shift)] ^= field_.Multiply(coef, prev[i]);
        if (2 * len <= r) {
            len = r + 1 - len;
            prev = tmp;
            prevDisc = disc;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (len > twoT / 2) return false;

    // Chien search over the positions (powers of x) c = n-1 .. 0.
    const int q = field_.size() - 1;
    std::vector<int> positions;
    for (int c = n - 1; c >= 0; --c) {
        const int xinv = field_.Power((q - c % q) % q);
        int acc = 0;
        for (int i = len; i >= 0; --i) acc = field_.Multiply(acc, xinv) ^ lambda[static_cast<size_t>(i)];
        if (acc == 0) positions.push_back(c);
    }
    if (static_cast<int>(positions.size()) != len) return false;

    // Forney: omega(x) = S(x) lambda(x) mod x^2t, S(x) = S_1 + S_2 x + ...
    std::vector<int> omega(static_cast<size_t>(twoT), 0);
    for (int i = 0; i < twoT; ++i)
        for (int j = 0; j <= len && j <= i; ++j)
            omega[static_cast<size_t>(i)] ^=
                field_.Multiply(s[static_cast<size_t>(i - j) + 1], lambda[static_cast<size_t>(j)]);
    std::vector<int> fixedSym = sym;
    for (int c : positions) {
        const int xinv = field_.Power((q - c % q) % q);
        int num = 0;
        for (int i = twoT - 1; i >= 0; --i) num = field_.Multiply(num, xinv) ^ omega[static_cast<size_t>(i)];
        // Formal derivative: only odd terms survive in characteristic 2.
        int den = 0;
        int xpow = 1;  // xinv^(i-1) for odd i
        const int xinv2 = field_.Multiply(xinv, xinv);
        for (int i = 1; i <= len; i += 2) {
            den ^= field_.Multiply(lambda[static_cast<size_t>(i)], xpow);
            xpow = field_.Multiply(xpow, xinv2);
        }
        const int value = field_.Divide(num, den);
        if (value < 0) return false;
        fixedSym[static_cast<size_t>(n - 1 - c)] ^= value;
    }
    for (int i = 0; i < n; ++i) {
        const int v = fixedSym[static_cast<size_t>(i)];
        for (int b = 0; b < m; ++b) {
            const int at = i * m + b;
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
