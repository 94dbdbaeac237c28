// The C40, Text, ANSI X12 and EDIFACT encodations.
#include "decoders/datamatrix/data_decoder.h"

#include <cstddef>

namespace dm {

namespace {

constexpr uint8_t kUnlatch = 254;
constexpr uint8_t kGroupSeparator = 0x1D;

// Three values of 0..39 from a pair of codewords; false for a value past 1599.
bool UnpackTriple(uint8_t c1, uint8_t c2, int v[3]) {
    // The pair carries 1600 * v[0] + 40 * v[1] + v[2] + 1: codewords 89 and 191 give 22974, which
    // splits into 14, 14, 14, "AAA" in the C40 set.
    const int packed = c1 * 256 + c2 - 1;
    // Two zero codewords give -1; the limit 64000 = 40 * 40 * 40 keeps v[0] below 40.
    if (packed < 0 || packed >= 64000) return false;
    v[0] = packed / 1600;
    v[1] = (packed / 40) % 40;
    v[2] = packed % 40;
    return true;
}

}  // namespace

// The shift states live across triples, since a shift may be the last value of one pair and its
// character the first of the next; each call starts with both cleared. On -2, characters already
// appended stay in out.
int DecodeC40Text(const uint8_t* cw, int count, int* pos, TextSet set, std::vector<uint8_t>& out) {
    int shift = 0;  // 0 basic set, 1..3 the shift sets
    bool upper = false;
    auto emit = [&](int c) {
        out.push_back(static_cast<uint8_t>(upper ? c + 128 : c));
        upper = false;
    };
    while (*pos < count) {
        // Tested only where a pair begins. No valid pair starts with 254, as 254 * 256 - 1 is
        // already past UnpackTriple's limit.
        if (cw[*pos] == kUnlatch) {
            ++*pos;
            return 0;
        }
        if (*pos + 1 >= count) {
            // One codeword left: the encoder returned to ASCII without an
            // unlatch; the caller reads it.
            return 0;
        }
        int v[3];
        if (!UnpackTriple(cw[*pos], cw[*pos + 1], v)) return -2;
        *pos += 2;
        for (int value : v) {
            switch (shift) {
                case 0:
                    if (value < 3) {
                        shift = value + 1;
                    } else if (value == 3) {
                        emit(' ');
                    } else if (value < 14) {
                        emit('0' + value - 4);
                    } else {
                        emit((set == TextSet::C40 ? 'A' : 'a') + value - 14);
                    }
                    break;
                case 1:  // shift 1: control characters
                    if (value > 31) return -2;
                    emit(value);
                    shift = 0;
                    break;
                case 2:  // shift 2: punctuation, FNC1, upper shift
                    if (value < 15) {
                        // Three stretches of ASCII punctuation: 0..14 is '!' to '/', 15..21 is ':'
                        // to '@', 22..26 is '[' to '_'.
                        emit('!' + value);
                    } else if (value < 22) {
                        emit(':' + value - 15);
                    } else if (value < 27) {
                        emit('[' + value - 22);
                    } else if (value == 27) {
                        out.push_back(kGroupSeparator);
                    } else if (value == 30) {
                        // The basic set returns below, so the raised character may itself need a
                        // shift first; upper waits until emit uses it up.
                        upper = true;
                    } else {
                        return -2;
                    }
                    shift = 0;
                    break;
                default:  // shift 3
                    if (value > 31) return -2;
                    // C40 maps straight onto 96..127. Text needs its capitals here, so 1..26 give
                    // 'A' to 'Z' and 27..31 give '{' to DEL.
                    if (set == TextSet::C40) {
                        emit(96 + value);
                    } else if (value == 0) {
                        emit('`');
                    } else if (value < 27) {
                        emit('A' + value - 1);
                    } else {
                        emit('{' + value - 27);
                    }
                    shift = 0;
                    break;
            }
        }
    }
    return 0;
}

// Reads pairs as DecodeC40Text does but has no shifts: each value is one character, so no state
// passes between triples.
int DecodeX12(const uint8_t* cw, int count, int* pos, std::vector<uint8_t>& out) {
    while (*pos < count) {
        if (cw[*pos] == kUnlatch) {
            ++*pos;
            return 0;
        }
        if (*pos + 1 >= count) return 0;
        int v[3];
        if (!UnpackTriple(cw[*pos], cw[*pos + 1], v)) return -2;
        *pos += 2;
        for (int value : v) {
            if (value == 0) {
                out.push_back('\r');
            } else if (value == 1) {
                out.push_back('*');
            } else if (value == 2) {
                out.push_back('>');
            } else if (value == 3) {
                out.push_back(' ');
            } else if (value < 14) {
                out.push_back(static_cast<uint8_t>('0' + value - 4));
            } else {
                out.push_back(static_cast<uint8_t>('A' + value - 14));
            }
        }
    }
    return 0;
}

int DecodeEdifact(const uint8_t* cw, int count, int* pos, std::vector<uint8_t>& out) {
    while (*pos < count) {
        // Fewer than three codewords left: the rest is ASCII.
        if (count - *pos < 3) return 0;
        // Three codewords hold four 6-bit values, highest bits first, hence shifts of 18, 12, 6
        // and 0.
        const uint32_t bits = (static_cast<uint32_t>(cw[*pos]) << 16) | (static_cast<uint32_t>(cw[*pos + 1]) << 8) | cw[*pos + 2];
        for (int i = 0; i < 4; ++i) {
            const int value = static_cast<int>((bits >> (18 - 6 * i)) & 0x3F);
            // The bits used are rounded up to whole codewords: an unlatch at i = 0, 1, 2, 3 moves
            // *pos by 1, 2, 3, 3.
            if (value == 0x1F) {
                // Unlatch: the rest of this codeword is padding; ASCII goes on
                // with the next codeword.
                *pos += (6 * i + 6 + 7) / 8;
                return 0;
            }
            // Values with bit 5 set stand for themselves, the others gain 64: 49 stays '1', 1
            // becomes 65, 'A'.
            out.push_back(static_cast<uint8_t>((value & 0x20) != 0 ? value : value | 0x40));
        }
        *pos += 3;
    }
    return 0;
}

}  // namespace dm
