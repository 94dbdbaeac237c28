#include "decoders/qr/qr_reed_solomon.h"

#include "decoders/qr/qr_galois.h"
#include "decoders/qr/qr_status.h"

#include <cstring>

namespace vellum::qr {

namespace {

constexpr int kMaxEc = 68;  // generous: QR blocks carry at most 30

int EvalPoly(const int* p, int degree, int x) {
    int v = 0;
    for (int i = degree; i >= 0; --i) v = Gf256Mul(v, x) ^ p[i];
    return v;
}

bool Syndromes(const uint8_t* block, int n, int e, int* s) {
    bool any = false;
    for (int i = 0; i < e; ++i) {
        // Horner's rule: S_i = sum over j of b_j x^j at x = alpha^i.
        const int x = Gf256Exp(i);
        int v = 0;
        for (int j = n - 1; j >= 0; --j) v = Gf256Mul(v, x) ^ block[j];
        s[i] = v;
        if (v != 0) any = true;
    }
    return any;
}

}  // namespace

bool RsDecodeBlock(uint8_t* block, int n, int k) {
    if (block == nullptr || n <= 0 || n > 255 || k < 0 || k >= n) return false;
    const int e = n - k;
    if (e > kMaxEc) return false;
    int s[kMaxEc];
    if (!Syndromes(block, n, e, s)) return true;

    // Berlekamp-Massey: error locator sigma with sigma[0] = 1.
    int c[kMaxEc + 1] = {1};
    int b[kMaxEc + 1] = {1};
    int t[kMaxEc + 1];
    int len = 0, m = 1, bd = 1;
    for (int i = 0; i < e; ++i) {
        int d = s[i];
        for (int j = 1; j <= len; ++j) d ^= Gf256Mul(c[j], s[i - j]);
        if (d == 0) {
            ++m;
            continue;
        }
        const int coef = Gf256Div(d, bd);
        std::memcpy(t, c, sizeof(c));
        for (int j = 0; j + m <= e; ++j) c[j + m] ^= Gf256Mul(coef, b[j]);
        if (2 * len <= i) {
            len = i + 1 - len;
            std::memcpy(b, t, sizeof(t));
            bd = d;
            m = 1;
        } else {
            ++m;
        }
    }
    if (len > e / 2) return false;

    // Chien search: a root at alpha^-p marks an error at position p.
    int positions[kMaxEc];
    int found = 0;
    for (int p = 254; p >= 0; --p) {
        if (EvalPoly(c, len, Gf256Exp(-p)) == 0) {
            if (p >= n || found >= kMaxEc) return false;
            positions[found++] = p;
        }
    }
    if (found == 0) return false;

    // Forney: omega = S(x) sigma(x) mod x^e; e_p = X * omega(X^-1) / sigma'(X^-1).
    int omega[kMaxEc] = {0};
    for (int i = 0; i < e; ++i) {
        int v = 0;
        for (int j = 0; j <= i && j <= len; ++j) v ^= Gf256Mul(c[j], s[i - j]);
        omega[i] = v;
    }
    for (int f = 0; f < found; ++f) {
        const int p = positions[f];
        const int xinv = Gf256Exp(-p);
        const int num = Gf256Mul(Gf256Exp(p), EvalPoly(omega, e - 1, xinv));
        // Formal derivative: only odd powers survive in characteristic 2.
        int den = 0;
        for (int j = 1; j <= len; j += 2) den ^= Gf256Mul(c[j], Gf256Exp(-p * (j - 1)));
        if (den == 0) return false;
        block[p] = static_cast<uint8_t>(block[p] ^ Gf256Div(num, den));
    }
    return !Syndromes(block, n, e, s);
}

int DeinterleaveBlocks(const BlockLayout& l, const uint8_t* cw, uint8_t* data, uint8_t* ec) {
    if (cw == nullptr || data == nullptr || ec == nullptr) return -5;
    const int blocks = l.g1Blocks + l.g2Blocks;
    if (blocks == 0) return -5;
    auto dataStart = [&](int b) {
        return b < l.g1Blocks ? b * l.g1Data : l.g1Blocks * l.g1Data + (b - l.g1Blocks) * l.g2Data;
    };
    int pos = 0;
    for (int j = 0; j < l.g1Data; ++j)
        for (int b = 0; b < blocks; ++b) data[dataStart(b) + j] = cw[pos++];
    for (int b = l.g1Blocks; b < blocks; ++b) data[dataStart(b) + l.g2Data - 1] = cw[pos++];
    for (int j = 0; j < l.ecPerBlock; ++j)
        for (int b = 0; b < blocks; ++b) ec[b * l.ecPerBlock + j] = cw[pos++];
    return 0;
}

int CorrectBlocks(const BlockLayout& l, uint8_t* data, const uint8_t* ec) {
    if (data == nullptr || ec == nullptr) return -5;
    const int blocks = l.g1Blocks + l.g2Blocks;
    uint8_t block[256];
    int dataPos = 0;
    for (int b = 0; b < blocks; ++b) {
        const int k = b < l.g1Blocks ? l.g1Data : l.g2Data;
        const int e = l.ecPerBlock;
        const int n = k + e;
        if (n > 255 || k <= 0) return -5;
        for (int j = 0; j < e; ++j) block[j] = ec[b * e + (e - 1 - j)];
        for (int j = 0; j < k; ++j) block[e + j] = data[dataPos + (k - 1 - j)];
        if (!RsDecodeBlock(block, n, k)) return kBlockUncorrectable;
        for (int j = 0; j < k; ++j) data[dataPos + j] = block[e + (k - 1 - j)];
        dataPos += k;
    }
    return 0;
}

}  // namespace vellum::qr
