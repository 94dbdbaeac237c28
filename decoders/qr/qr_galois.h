// Arithmetic in GF(256) (x^8 + x^4 + x^3 + x^2 + 1) for the Reed-Solomon
// blocks and in GF(16) (x^4 + x + 1) for the format information.
#ifndef VELLUM_QR_GALOIS_H
#define VELLUM_QR_GALOIS_H

namespace vellum::qr {

int Gf256Mul(int a, int b);
int Gf256Div(int a, int b);  // -255 when b is 0
int Gf256Exp(int e);         // alpha^e, e reduced modulo 255
int Gf256Log(int a);         // a must be nonzero

int Gf16Mul(int a, int b);
int Gf16Div(int a, int b);  // -15 when b is 0
int Gf16Exp(int e);

}  // namespace vellum::qr

#endif
