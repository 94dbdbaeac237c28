/*
 * Corrects up to two flipped bits of the version word. The word is evaluated as a polynomial at
 * beta and beta^3, and these two syndromes give a quadratic whose roots beta^k name the wrong bits
 * k.
 */
#include "decoders/qr/qr_golay.h"

namespace vellum::qr {

namespace {

struct Gf2048 {
    int exp[2047];
    int log[2048];
    constexpr Gf2048() : exp(), log() {
        int v = 1;
        for (int i = 0; i < 2047; ++i) {
            exp[i] = v;
            log[v] = i;
            v <<= 1;
            if (v & 2048) v ^= 0x805;  // x^11 + x^2 + 1
        }
    }
    int Mul(int a, int b) const {
        if (a == 0 || b == 0) return 0;
        return exp[(log[a] + log[b]) % 2047];
    }
    int Div(int a, int b) const {
        if (a == 0 || b == 0) return 0;
        return exp[(log[a] - log[b] + 2047) % 2047];
    }
    // Accepts exponents beyond the table: Evaluate reaches 89 * 3 * 17 = 4539, which becomes 445.
    int Pow(int e) const { return exp[((e % 2047) + 2047) % 2047]; }
};

constexpr Gf2048 kGf;
constexpr int kBetaLog = 89;  // beta = alpha^89, a primitive 23rd root of unity

int Evaluate(const uint8_t bits[18], int power) {
    int v = 0;
    for (int k = 0; k < 18; ++k)
        if (bits[k] & 1) v ^= kGf.Pow(kBetaLog * power * k);
    return v;
}

}  // namespace

bool CorrectVersionBits(uint8_t bits[18]) {
    const int s1 = Evaluate(bits, 1);
    const int s3 = Evaluate(bits, 3);
    if (s1 == 0 && s3 == 0) return true;
    if (s1 == 0) return false;
    const int s1cubed = kGf.Mul(s1, kGf.Mul(s1, s1));
    // With flips at x1 and x2, s1 is x1 + x2 and t comes to x1 * x2. A single flip gives t = 0 and
    // the one nonzero root x = s1.
    const int t = kGf.Div(s1cubed ^ s3, s1);
    bool flipped = false;
    for (int k = 0; k < 18; ++k) {
        const int x = kGf.Pow(kBetaLog * k);
        if (kGf.Mul(x, x) == (kGf.Mul(s1, x) ^ t)) {
            bits[k] ^= 1;
            flipped = true;
        }
    }
    return flipped;
}

}  // namespace vellum::qr
