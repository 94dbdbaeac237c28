// The QR codeword path below sampling: Reed-Solomon correction of the blocks
// of a given version and level, then bit-stream decoding of the data
// codewords.
//
// Input: version (1..40), level (0..3), mode, then bytes.
//  - mode bit 0 clear: the bytes are the data codewords; the entry computes
//    the EC codewords itself, flips up to half of each block's EC count of
//    bytes at input-chosen places, and requires the correction to restore
//    every data codeword exactly.
//  - mode bit 0 set: the bytes are the interleaved codewords as read from a
//    matrix (no valid EC in general), run through de-interleaving and
//    correction as the matrix decoder does.
// Whatever survives correction goes through ExpandBits and DecodeBitStream.
#pragma once

#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_galois.h"
#include "decoders/qr/qr_reed_solomon.h"
#include "decoders/qr/qr_tables.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

// Systematic encoder: ec receives the e remainder codewords of the data
// polynomial (first data codeword highest) times x^e by the generator with
// roots alpha^0 .. alpha^(e-1).
inline void QrEncodeBlock(const uint8_t* data, int k, int e, uint8_t* ec) {
    std::vector<int> g(static_cast<size_t>(e) + 1, 0);  // g[i]: coefficient of x^i
    g[0] = 1;
    for (int r = 0; r < e; ++r) {
        const int root = vellum::qr::Gf256Exp(r);
        for (int i = r + 1; i >= 1; --i) g[i] = g[i - 1] ^ vellum::qr::Gf256Mul(g[i], root);
        g[0] = vellum::qr::Gf256Mul(g[0], root);
    }
    std::vector<int> rem(static_cast<size_t>(e), 0);  // rem[0]: coefficient of x^(e-1)
    for (int j = 0; j < k; ++j) {
        const int factor = data[j] ^ rem[0];
        for (int i = 0; i + 1 < e; ++i) rem[i] = rem[i + 1] ^ vellum::qr::Gf256Mul(g[e - 1 - i], factor);
        rem[e - 1] = vellum::qr::Gf256Mul(g[0], factor);
    }
    for (int i = 0; i < e; ++i) ec[i] = static_cast<uint8_t>(rem[i]);
}

inline void QrDecodeDataCodewords(int version, const uint8_t* data, int dataCount) {
    uint8_t* bits = nullptr;
    if (vellum::qr::ExpandBits(&bits, data, dataCount) != 0) return;
    uint8_t* text = nullptr;
    int length = -1;
    vellum::qr::AppendInfo append{};
    const int status = vellum::qr::DecodeBitStream(version, bits, dataCount, &text, &length, &append);
    std::free(bits);
    if (status == 0) {
        if (text == nullptr || length < 0 || text[length] != 0) std::abort();
        std::free(text);
    } else if (text != nullptr) {
        std::abort();  // a failure must not hand out a text
    }
}

inline void RunQrCodewords(const uint8_t* bytes, size_t size) {
    InputReader in(bytes, size);
    const int version = 1 + in.U8() % 40;
    const int level = in.U8() % 4;
    const uint8_t mode = in.U8();
    vellum::qr::BlockLayout layout{};
    if (vellum::qr::BlockStructure(version, level, &layout) != 0) std::abort();
    const int dataCount = vellum::qr::DataCodewordCount(version, level);
    const int ecCount = vellum::qr::EcCodewordCount(version, level);
    const int blocks = layout.g1Blocks + layout.g2Blocks;
    const int e = layout.ecPerBlock;
    if (layout.g1Blocks * layout.g1Data + layout.g2Blocks * layout.g2Data != dataCount || blocks * e != ecCount)
        std::abort();  // the tables disagree with each other
    std::vector<uint8_t> data(static_cast<size_t>(dataCount)), ec(static_cast<size_t>(ecCount));

    if (mode & 1) {
        std::vector<uint8_t> cw(static_cast<size_t>(dataCount + ecCount));
        for (auto& b : cw) b = in.U8();
        if (vellum::qr::DeinterleaveBlocks(layout, cw.data(), data.data(), ec.data()) != 0) std::abort();
        if (vellum::qr::CorrectBlocks(layout, data.data(), ec.data()) != 0) return;
        QrDecodeDataCodewords(version, data.data(), dataCount);
        return;
    }

    for (auto& b : data) b = in.U8();
    int pos = 0;
    for (int b = 0; b < blocks; ++b) {
        const int k = b < layout.g1Blocks ? layout.g1Data : layout.g2Data;
        QrEncodeBlock(data.data() + pos, k, e, ec.data() + static_cast<size_t>(b) * e);
        pos += k;
    }
    const std::vector<uint8_t> original = data;
    // Errors: per block up to e / 2 distinct codewords changed.
    pos = 0;
    for (int b = 0; b < blocks; ++b) {
        const int k = b < layout.g1Blocks ? layout.g1Data : layout.g2Data;
        const int n = k + e;
        const int errors = in.U8() % (e / 2 + 1);
        std::vector<bool> hit(static_cast<size_t>(n), false);
        for (int i = 0; i < errors; ++i) {
            const int at = in.U8() % n;
            const uint8_t flip = static_cast<uint8_t>(in.U8() | 1);
            if (hit[static_cast<size_t>(at)]) continue;
            hit[static_cast<size_t>(at)] = true;
            if (at < k) data[static_cast<size_t>(pos + at)] ^= flip;
            else ec[static_cast<size_t>(b) * e + (at - k)] ^= flip;
        }
        pos += k;
    }
    if (vellum::qr::CorrectBlocks(layout, data.data(), ec.data()) != 0) std::abort();  // correctable
    if (data != original) std::abort();  // "corrected" to something else
    QrDecodeDataCodewords(version, data.data(), dataCount);
}

}  // namespace fuzz
