// Arithmetic in GF(256) (x^8 + x^4 + x^3 + x^2 + 1) for the Reed-Solomon
// blocks and in GF(16) (x^4 + x + 1) for the format information. Inline:
// the format checks call them for every candidate a frame assembles.
#ifndef VELLUM_QR_GALOIS_H
#define VELLUM_QR_GALOIS_H

namespace vellum::qr {

namespace galois {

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
            if (v & Size) v ^= Poly;
        }
        exp[Size - 1] = exp[0];
        log[0] = 0;
    }
};

inline constexpr Field<256, 0x11d> kGf256;
inline constexpr Field<16, 0x13> kGf16;

constexpr int Mod(int e, int m) {
    e %= m;
    return e < 0 ? e + m : e;
}

}  // namespace galois

inline int Gf256Mul(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return galois::kGf256.exp[(galois::kGf256.log[a & 255] + galois::kGf256.log[b & 255]) % 255];
}

// -255 when b is 0
inline int Gf256Div(int a, int b) {
    if (b == 0) return -255;
    if (a == 0) return 0;
    return galois::kGf256.exp[galois::Mod(galois::kGf256.log[a & 255] - galois::kGf256.log[b & 255], 255)];
}

// alpha^e, e reduced modulo 255
inline int Gf256Exp(int e) { return galois::kGf256.exp[galois::Mod(e, 255)]; }

// a must be nonzero
inline int Gf256Log(int a) { return galois::kGf256.log[a & 255]; }

inline int Gf16Mul(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return galois::kGf16.exp[(galois::kGf16.log[a & 15] + galois::kGf16.log[b & 15]) % 15];
}

// -15 when b is 0
inline int Gf16Div(int a, int b) {
    if (b == 0) return -15;
    if (a == 0) return 0;
    return galois::kGf16.exp[galois::Mod(galois::kGf16.log[a & 15] - galois::kGf16.log[b & 15], 15)];
}

inline int Gf16Exp(int e) { return galois::kGf16.exp[galois::Mod(e, 15)]; }

}  // namespace vellum::qr

#endif
