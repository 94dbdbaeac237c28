// Reed-Solomon decoding over GF(2^m), m = 2..8, shared by the QR, Han Xin and
// Data Matrix modules. A code is given by its field polynomial (the x^m term
// included, alpha = x generates the field) and the exponent of its first
// generator root: the check symbols make alpha^firstRoot .. alpha^(firstRoot +
// checks - 1) roots of the codeword. Decoding is bounded-distance: up to
// checks / 2 symbol errors are corrected, anything else is refused and the
// codeword is left unchanged.
#ifndef VELLUM_REED_SOLOMON_H
#define VELLUM_REED_SOLOMON_H

#include <cstdint>

namespace vellum {

class GaloisField {
public:
    GaloisField(int m, unsigned polynomial);

    int m() const { return m_; }
    int size() const { return size_; }  // 2^m
    int Exp(int i) const { return exp_[i]; }  // 0 <= i < 2 * (size - 1)
    int Log(int a) const { return log_[a]; }  // a != 0
    int Multiply(int a, int b) const;
    int Divide(int a, int b) const;  // -1 when b is 0
    int Power(int i) const;          // alpha^i for any integer i

private:
    int m_;
    int size_;
    uint16_t exp_[512];
    uint16_t log_[256];
};

class ReedSolomonDecoder {
public:
    ReedSolomonDecoder(int m, unsigned polynomial, int firstRoot);

    const GaloisField& field() const { return field_; }
    int firstRoot() const { return firstRoot_; }

    // Corrects n symbols in place; symbol 0 is the highest-degree coefficient
    // (the first one sent) and the last `checks` symbols are check symbols.
    // Returns the number of symbols corrected (0 for a clean word), or -1 when
    // the word is beyond correction or the arguments are bad (then the
    // symbols are unchanged).
    int Correct(uint8_t* symbols, int n, int checks) const;

private:
    GaloisField field_;
    int firstRoot_;
};

}  // namespace vellum

#endif
