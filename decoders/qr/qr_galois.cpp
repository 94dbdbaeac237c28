/*
 * Multiplies and divides in GF(256) and GF(16) by adding and subtracting logarithms from tables
 * built at compile time. Zero has no logarithm, so products and quotients test for it before the
 * lookup.
 */
#include "decoders/qr/qr_galois.h"

namespace vellum::qr {

namespace {

template <int Size, int Poly>
struct Field {
    int exp[Size];
    int log[Size];
    constexpr Field() : exp(), log() {
        int v = 1;
        for (int i = 0; i < Size - 1; ++i) {
            exp[i] = v;
            log[v] = i;
            v <<= 1;
            // A value that outgrows the field is folded back by the polynomial: in GF(16), 8
            // doubles to 16, and 16 ^ 0x13 gives 3.
            if (v & Size) v ^= Poly;
        }
        exp[Size - 1] = exp[0];
        log[0] = 0;
    }
};

constexpr Field<256, 0x11d> kGf256;
constexpr Field<16, 0x13> kGf16;

int Mod(int e, int m) {
    e %= m;
    // C++ remainders keep the dividend's sign, so -3 modulo 255 has to be lifted to 252.
    return e < 0 ? e + m : e;
}

}  // namespace

int Gf256Mul(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return kGf256.exp[(kGf256.log[a & 255] + kGf256.log[b & 255]) % 255];
}

int Gf256Div(int a, int b) {
    if (b == 0) return -255;
    if (a == 0) return 0;
    return kGf256.exp[Mod(kGf256.log[a & 255] - kGf256.log[b & 255], 255)];
}

int Gf256Exp(int e) { return kGf256.exp[Mod(e, 255)]; }

int Gf256Log(int a) { return kGf256.log[a & 255]; }

int Gf16Mul(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return kGf16.exp[(kGf16.log[a & 15] + kGf16.log[b & 15]) % 15];
}

int Gf16Div(int a, int b) {
    if (b == 0) return -15;
    if (a == 0) return 0;
    return kGf16.exp[Mod(kGf16.log[a & 15] - kGf16.log[b & 15], 15)];
}

int Gf16Exp(int e) { return kGf16.exp[Mod(e, 15)]; }

}  // namespace vellum::qr
