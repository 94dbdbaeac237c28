/*
 * Turns interleaved codewords into corrected data in two steps that share one BlockLayout.
 * DeinterleaveBlocks comes first and lays data and EC codewords out block after block, the order
 * in which CorrectBlocks walks them. CorrectBlocks then reverses each block into coefficient
 * order, runs it through RsDecodeBlock and writes the data part back.
 */
#include "decoders/qr/qr_reed_solomon.h"

#include "decoders/framework/reed_solomon.h"
#include "decoders/qr/qr_status.h"

#include <cstring>

namespace vellum::qr {

namespace {

// x^8 + x^4 + x^3 + x^2 + 1; the generator's roots are alpha^0 .. alpha^(e-1).
const ReedSolomonDecoder& Decoder() {
    static const ReedSolomonDecoder decoder(8, 0x11d, 0);
    return decoder;
}

}  // namespace

bool RsDecodeBlock(uint8_t* block, int n, int k) {
    if (block == nullptr || n <= 0 || n > 255 || k < 0 || k >= n) return false;
    // The shared decoder takes the highest-degree coefficient first.
    uint8_t word[255];
    for (int j = 0; j < n; ++j) word[j] = block[n - 1 - j];
    // Correction works on the copy, so a failed block is returned unchanged.
    if (Decoder().Correct(word, n, n - k) < 0) return false;
    for (int j = 0; j < n; ++j) block[j] = word[n - 1 - j];
    return true;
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
    // Group 2 blocks hold one codeword more than group 1, and these extras follow the common
    // columns. With 2 blocks of 3 and 1 of 4, cw[0..2] go to data[0], data[3] and data[6], and
    // cw[9] goes to data[9].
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
        // Stops at the first failure: earlier blocks in data are already corrected, later ones are
        // not.
        if (!RsDecodeBlock(block, n, k)) return kBlockUncorrectable;
        for (int j = 0; j < k; ++j) data[dataPos + j] = block[e + (k - 1 - j)];
        dataPos += k;
    }
    return 0;
}

}  // namespace vellum::qr
