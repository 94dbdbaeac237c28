/*
 * Turns structure bits into version, level and mask, either from one word made of two 17-value
 * groups or from a whole module matrix. The matrix reader gathers all four groups, joins one of TL
 * or BR with one of TR or BL, and passes the word to the word decoder. That decoder corrects the
 * bits before it cuts out the fields, and writes its result only on success.
 */
#include "decoders/hanxin/structure_info.h"

#include <cstring>

#include "decoders/hanxin/function_map.h"
#include "decoders/hanxin/reed_solomon.h"

namespace hx {

namespace {

int Field(const uint8_t* bits, int from, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | bits[from + i];
    return v;
}

}  // namespace

int DecodeStructureWord(const uint8_t values[34], StructureInfo* info) {
    uint8_t bits[34];
    int unreadable = 0;
    for (int i = 0; i < 34; ++i) {
        if (values[i] == kUnreadable) {
            bits[i] = 0;
            ++unreadable;
        } else {
            bits[i] = values[i] != 0 ? 1 : 0;
        }
    }
    if (unreadable > 8) return -1;
    if (!StructureRsDecoder().Decode(bits, 28, 16)) return -1;
    // The stored number is 20 above the version: 21 gives version 1 and 104 gives version 84.
    const int version = Field(bits, 0, 8) - 20;
    if (version < 1 || version > 84) return -1;
    info->version = version;
    info->level = Field(bits, 8, 2);
    info->mask = Field(bits, 10, 2);
    return 0;
}

bool ReadStructureInfoFromMatrix(const uint8_t* modules, int size, StructureInfo* info) {
    uint8_t groups[4][17];
    for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 17; ++b) {
            int row, col;
            StructureModule(size, g, b, &row, &col);
            groups[g][b] = modules[row * size + col] != 0 ? 1 : 0;
        }
    bool found = false;
    constexpr int kFirst[2] = {0, 2};   // TL, BR
    constexpr int kSecond[2] = {1, 3};  // TR, BL
    for (int first : kFirst) {
        for (int second : kSecond) {
            uint8_t word[34];
            std::memcpy(word, groups[first], 17);
            std::memcpy(word + 17, groups[second], 17);
            StructureInfo decoded;
            if (DecodeStructureWord(word, &decoded) == 0) {
                *info = decoded;
                found = true;
                // Leaves the inner loop only, so BR is still tried and may overwrite what TL gave.
                break;
            }
        }
    }
    return found;
}

}  // namespace hx
