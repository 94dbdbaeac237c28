/*
 * Turns a grid of sampled modules into text. The data modules are read row by row with the mask
 * removed, their codewords are put back in order, each block is error-corrected, and the data
 * parts are closed up for the text writer. Bits are held one per byte throughout, so codeword
 * counts are multiplied by 8. A block that fails ends the decoding with the text still empty.
 */
#include "decoders/hanxin/codeword_stream.h"

#include <cstddef>
#include <cstring>

#include "decoders/hanxin/data_segments.h"
#include "decoders/hanxin/function_map.h"
#include "decoders/hanxin/reed_solomon.h"

namespace hx {

bool MaskCondition(int mask, int row, int column) {
    // Counting from 1 keeps the remainders of mask 3 from dividing by zero. Row 0, column 1 gives
    // i = 1, j = 2: mask 1 leaves the module, masks 2 and 3 flip it.
    const int i = row + 1, j = column + 1;
    switch (mask) {
        case 1: return (i + j) % 2 == 0;
        case 2: return ((i + j) % 3 + j % 3) % 2 == 0;
        case 3: return (i % j + j % i + i % 3 + j % 3) % 2 == 0;
        default: return false;
    }
}

std::vector<uint8_t> ReadDataBits(uint8_t* modules, int size, const HxVersionInfo& info, int mask) {
    const int wanted = 8 * info.totalCodewords;
    std::vector<uint8_t> bits;
    bits.reserve(static_cast<size_t>(wanted));
    const std::vector<uint8_t> map = BuildFunctionMap(size, info.alignR, info.alignK);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(size) + static_cast<size_t>(col);
            if (map[at] != kDataModule) continue;
            const uint8_t bit = static_cast<uint8_t>((modules[at] != 0) ^ MaskCondition(mask, row, col));
            // The unmasked bit also goes back into the grid, so a second call on the same grid
            // would apply the mask twice.
            modules[at] = bit;
            if (static_cast<int>(bits.size()) < wanted) bits.push_back(bit);
        }
    }
    // Missing bits are filled with zeros, as the later steps index the full length.
    bits.resize(static_cast<size_t>(wanted), 0);
    return bits;
}

std::vector<uint8_t> Deinterleave(const std::vector<uint8_t>& bits, int total) {
    std::vector<uint8_t> out(bits.size(), 0);
    int k = 0;
    for (int residue = 0; residue < 13; ++residue) {
        // Codewords arrive in 13 groups by position modulo 13. With a total of 30, the first three
        // go to positions 0, 13 and 26, the next three to 1, 14 and 27.
        for (int p = residue; p < total; p += 13, ++k) {
            std::memcpy(&out[static_cast<size_t>(p) * 8], &bits[static_cast<size_t>(k) * 8], 8);
        }
    }
    return out;
}

int DecodeBlocks(std::vector<uint8_t>& stream, const HxVersionInfo& info) {
    const RsDecoder& rs = DataRsDecoder();
    size_t from = 0, to = 0;
    for (const HxBlockSpec& b : info.blocks) {
        uint8_t* block = &stream[from];
        if (!rs.Decode(block, 8 * b.total, 8 * (b.total - b.data))) return kStatusBlockFailed;
        // Source and target may overlap, hence memmove. After a block of 10 codewords with 6 of
        // data, reading resumes at bit 80 and writing at 48.
        std::memmove(&stream[to], block, static_cast<size_t>(8 * b.data));
        from += static_cast<size_t>(8 * b.total);
        to += static_cast<size_t>(8 * b.data);
    }
    return 0;
}

int DecodeHxSymbol(uint8_t* modules, int size, const HxVersionInfo& info, int mask,
                   std::vector<uint8_t>& text) {
    text.clear();
    const std::vector<uint8_t> raw = ReadDataBits(modules, size, info, mask);
    std::vector<uint8_t> stream = Deinterleave(raw, info.totalCodewords);
    const int status = DecodeBlocks(stream, info);
    if (status != 0) return status;
    return WriteText(stream.data(), 8 * info.dataCodewords, text);
}

}  // namespace hx
