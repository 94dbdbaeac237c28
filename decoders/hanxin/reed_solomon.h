// Reed-Solomon decoding over GF(2^m) on bit arrays (one byte per bit), used
// for the structural information (m = 4) and the data blocks (m = 8).
#ifndef VELLUM_HANXIN_REED_SOLOMON_H
#define VELLUM_HANXIN_REED_SOLOMON_H

#include <cstdint>

#include "decoders/framework/reed_solomon.h"

namespace hx {

// Log/antilog tables of GF(2^m), m = 2..8.
class GaloisField {
public:
    explicit GaloisField(int m);

    int m() const { return m_; }
    int size() const { return size_; }
    int Exp(int i) const { return exp_[i]; }
    int Log(int a) const { return log_[a]; }
    static int Add(int a, int b) { return a ^ b; }
    int Multiply(int a, int b) const;
    // a / b; -1 when b is the zero symbol.
    int Divide(int a, int b) const;
    // alpha^i for any i >= 0.
    int Power(int i) const { return exp_[i % (size_ - 1)]; }

private:
    int m_;
    int size_;
    uint16_t exp_[256];
    uint16_t log_[256];
};

class RsDecoder {
public:
    explicit RsDecoder(int m);
    const GaloisField& field() const { return field_; }

    // Decodes nbits bits (n = ceil(nbits / m) symbols, symbol 0 the highest
    // coefficient) whose last checkBits / m symbols are check symbols of the
    // code with roots alpha^1 .. alpha^(2t). On true the bits hold the
    // corrected word; on false they are unchanged.
    bool Decode(uint8_t* bits, int nbits, int checkBits) const;

private:
    GaloisField field_;
    vellum::ReedSolomonDecoder decoder_;  // the framework's decoder on the same field
};

// The two shared decoders, made on first use.
const RsDecoder& StructureRsDecoder();  // m = 4
const RsDecoder& DataRsDecoder();       // m = 8

}  // namespace hx

#endif
