/*
 * Turns the data codewords of a symbol into a heap-allocated text buffer. ExpandBits unpacks bytes
 * into one bit per byte, and DecodeBitStream wraps that array in a Reader, whose cursor all
 * segment decoders share and advance. DecodeStream reads an optional append header, then loops
 * over segments, each a mode, optional FNC1 or ECI prefixes, a character count and the data.
 * Decoded bytes collect in one string, which is copied out only if the whole stream decodes;
 * otherwise the partial text is dropped.
 */
#include "decoders/qr/qr_bitstream.h"

#include "decoders/qr/qr_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace vellum::qr {

namespace {

// The position of a character is its code in alphanumeric segments ('A' is 10, ':' is 44), so the
// order must not change.
constexpr char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr char kGroupSeparator = 0x1d;

// The values are the 4-bit indicators as they stand in the stream; modes read from it are compared
// with them directly.
enum Mode {
    kModeTerminator = 0,
    kModeNumeric = 1,
    kModeAlnum = 2,
    kModeAppend = 3,
    kModeByte = 4,
    kModeFnc1First = 5,
    kModeEci = 7,
    kModeKanji = 8,
    kModeFnc1Second = 9,
    kModeHanzi = 13,
};

// Cursor over an array with one bit per byte; it borrows the array and does not free it.
struct Reader {
    const uint8_t* bits;
    int total;
    int pos;

    // Up to 24 bits, read in pieces of at most 8.
    bool Take(int count, int* value) {
        // A 10-bit read takes 8 bits, then 2, giving (first << 2) | second. On failure the pieces
        // already read stay consumed and *value is untouched, so callers give up rather than
        // retry.
        int v = 0;
        while (count > 0) {
            const int n = count > 8 ? 8 : count;
            int part = 0;
            if (!ReadBits(bits, total, pos, n, &part)) return false;
            v = (v << n) | part;
            pos += n;
            count -= n;
        }
        *value = v;
        return true;
    }
};

// Width in bits of the character count, which grows with the version: a byte segment has an 8-bit
// count at version 9 and a 16-bit one at version 10. Reading the wrong width would shift
// everything after it.
int CountWidth(int mode, int version) {
    const int band = version <= 9 ? 0 : (version <= 26 ? 1 : 2);
    static constexpr int kNumeric[3] = {10, 12, 14};
    static constexpr int kAlnumWidth[3] = {9, 11, 13};
    static constexpr int kByte[3] = {8, 16, 16};
    static constexpr int kDouble[3] = {8, 10, 12};  // Kanji, Hanzi
    switch (mode) {
        case kModeNumeric: return kNumeric[band];
        case kModeAlnum: return kAlnumWidth[band];
        case kModeByte: return kByte[band];
        default: return kDouble[band];
    }
}

// With FNC1 in effect "%%" stands for "%" and a lone "%" for GS.
void ApplyFnc1Percent(std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 1 < s.size() && s[i + 1] == '%') {
                out.push_back('%');
                ++i;
            } else {
                out.push_back(kGroupSeparator);
            }
        } else {
            out.push_back(s[i]);
        }
    }
    s.swap(out);
}

// Three digits take 10 bits, a remaining two take 7 and a single one takes 4. Leading zeros are
// kept: the value 7 in a group of three gives "007".
int DecodeNumeric(Reader& r, int count, std::string& out) {
    int v = 0;
    while (count >= 3) {
        if (!r.Take(10, &v)) return kBadStream;
        // Ten bits reach 1023, so 1000 to 1023 are no digit triple and would yield a non-digit
        // character.
        if (v >= 1000) return kBadStream;
        out.push_back(static_cast<char>('0' + v / 100));
        out.push_back(static_cast<char>('0' + v / 10 % 10));
        out.push_back(static_cast<char>('0' + v % 10));
        count -= 3;
    }
    if (count == 2) {
        if (!r.Take(7, &v)) return kBadStream;
        if (v >= 100) return kBadStream;
        out.push_back(static_cast<char>('0' + v / 10));
        out.push_back(static_cast<char>('0' + v % 10));
    } else if (count == 1) {
        if (!r.Take(4, &v)) return kBadStream;
        if (v >= 10) return kBadStream;
        out.push_back(static_cast<char>('0' + v));
    }
    return 0;
}

int DecodeAlnum(Reader& r, int count, bool fnc1, std::string& out) {
    // The segment is collected apart because a "%%" may straddle two character pairs, and because
    // the replacement must not touch text already in out.
    std::string seg;
    int v = 0;
    while (count >= 2) {
        if (!r.Take(11, &v)) return kBadStream;
        // Eleven bits reach 2047 but pairs end at 2024; the check also keeps v / 45 inside the
        // table.
        if (v >= 45 * 45) return kBadStream;
        seg.push_back(kAlnum[v / 45]);
        seg.push_back(kAlnum[v % 45]);
        count -= 2;
    }
    if (count == 1) {
        if (!r.Take(6, &v)) return kBadStream;
        if (v >= 45) return kBadStream;
        seg.push_back(kAlnum[v]);
    }
    if (fnc1) ApplyFnc1Percent(seg);
    out += seg;
    return 0;
}

// Byte segments carry a GS separator as the byte 0x1D itself; "%" is data
// there even under FNC1 (the "%" convention belongs to alphanumeric mode).
int DecodeByte(Reader& r, int count, bool eci, std::string& out) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (!r.Take(8, &v)) return kBadStream;
        out.push_back(static_cast<char>(v));
        // Under ECI a backslash introduces a six-digit designator in the output, so a data
        // backslash is doubled to stay distinguishable.
        if (eci && v == '\\') out.push_back('\\');
    }
    return 0;
}

int DecodeKanji(Reader& r, int count, std::string& out) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (!r.Take(13, &v)) return kBadStream;
        // Undoes the packing of two bytes in 13 bits: v = 200 gives 1 * 256 + 8 = 0x108, then
        // 0x8248 after the offset. The largest v, 8191, gives 0x2A7F, the end of the second range.
        int t = (v / 0xC0) * 256 + v % 0xC0;
        // Values outside the two mapped Shift JIS ranges carry no character.
        if (t <= 0x1EBC) t += 0x8140;
        else if (t >= 0x1F00 && t <= 0x2A7F) t += 0xC140;
        else return kBadStream;
        out.push_back(static_cast<char>(t >> 8));
        out.push_back(static_cast<char>(t & 0xff));
    }
    return 0;
}

int DecodeHanzi(Reader& r, int count, std::string& out) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (!r.Take(13, &v)) return kBadStream;
        // Row and column, 96 columns to a row. Rows 0 to 9 start at lead byte 0xA1 and later ones
        // skip ahead: v = 960 gives h = 10, l = 0 and the bytes 0xB0 0xA1.
        const int h = v / 0x60, l = v % 0x60;
        if (h > 84) return kBadStream;  // beyond the GB 2312 rows
        out.push_back(static_cast<char>(h < 10 ? h + 0xA1 : h + 0xA6));
        out.push_back(static_cast<char>(l + 0xA1));
    }
    return 0;
}

void AppendEciValue(std::string& out, int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\%06d", value);
    out += buf;
}

int DecodeStream(int version, Reader& r, std::string& out, AppendInfo* append) {
    const int T = r.total;
    int mode = 0;
    // Only a peek: without an append header the loop below reads these same four bits again as the
    // first mode.
    if (!ReadBits(r.bits, T, 0, 4, &mode)) return kBadStream;
    r.pos = 0;
    if (mode == kModeAppend) {
        int index = 0, total = 0, parity = 0;
        r.pos = 4;
        if (!r.Take(4, &index) || !r.Take(4, &total) || !r.Take(8, &parity)) return kBadStream;
        if (index + 1 > 16) return kBadAppendIndex;
        if (append != nullptr) {
            append->parity = static_cast<uint8_t>(parity);
            append->present = 1;
            // The stream holds the total less one, while the index is kept zero-based.
            append->total = total + 1;
            append->index = index;
        }
        r.pos = 20;
    }
    // Too short for a mode and any data: three codewords with an append header leave 4 bits, and
    // the result is empty text.
    if (T - r.pos < 5) return 0;

    bool fnc1 = false, eci = false;
    for (;;) {
        if (!r.Take(4, &mode)) return kBadStream;
        if (mode == kModeFnc1First) {
            out += "]Q3";
            fnc1 = true;
            eci = false;
            if (!r.Take(4, &mode)) return kBadStream;
        } else if (mode == kModeEci) {
            int first = 0, value = 0;
            // Leading one bits select the designator's length: 0 is followed by 7 value bits, 10
            // by 14 and 110 by 21.
            if (!r.Take(1, &first)) return kBadStream;
            if (first == 0) {
                if (!r.Take(7, &value)) return kBadStream;
            } else {
                int second = 0;
                if (!r.Take(1, &second)) return kBadStream;
                if (second == 0) {
                    if (!r.Take(14, &value)) return kBadStream;
                } else {
                    int third = 0;
                    if (!r.Take(1, &third)) return kBadStream;
                    if (third != 0) return kBadStream;  // 111 designators are not defined
                    if (!r.Take(21, &value)) return kBadStream;
                }
            }
            // Stays set for later segments until an FNC1 mode without ECI clears it.
            eci = true;
            if (!r.Take(4, &mode)) return kBadStream;
            if (mode == kModeFnc1First) {
                out += "]Q4";
                AppendEciValue(out, value);
                fnc1 = true;
                if (!r.Take(4, &mode)) return kBadStream;
            } else if (mode == kModeFnc1Second) {
                int app = 0;
                if (!r.Take(8, &app)) return kBadStream;
                char buf[16];
                std::snprintf(buf, sizeof buf, "]Q6%3d", app);
                out += buf;
                AppendEciValue(out, value);
                fnc1 = false;
                if (!r.Take(4, &mode)) return kBadStream;
            } else {
                out += "]Q2";
                AppendEciValue(out, value);
                fnc1 = false;
            }
        } else if (mode == kModeFnc1Second) {
            int app = 0;
            if (!r.Take(8, &app)) return kBadStream;
            char buf[16];
            std::snprintf(buf, sizeof buf, "]Q5%3d ", app);
            out += buf;
            fnc1 = false;
            eci = false;
            if (!r.Take(4, &mode)) return kBadStream;
        }

        // Also reached when a terminator directly follows a prefix; the prefix text stays in the
        // output.
        if (mode == kModeTerminator) return 0;
        int count = 0;
        int status = 0;
        switch (mode) {
            case kModeNumeric:
                if (!r.Take(CountWidth(mode, version), &count)) return kBadStream;
                status = DecodeNumeric(r, count, out);
                break;
            case kModeAlnum:
                if (!r.Take(CountWidth(mode, version), &count)) return kBadStream;
                status = DecodeAlnum(r, count, fnc1, out);
                break;
            case kModeByte:
                if (!r.Take(CountWidth(mode, version), &count)) return kBadStream;
                status = DecodeByte(r, count, eci, out);
                break;
            case kModeKanji:
                if (!r.Take(CountWidth(mode, version), &count)) return kBadStream;
                status = DecodeKanji(r, count, out);
                break;
            case kModeHanzi: {
                int subset = 0;
                // The subset indicator sits between the mode and the count, so it must be consumed
                // first.
                if (!r.Take(4, &subset) || subset != 1) return kBadHanziHeader;
                if (!r.Take(CountWidth(mode, version), &count)) return kBadHanziHeader;
                status = DecodeHanzi(r, count, out);
                break;
            }
            // An append header anywhere but at the start of the stream ends here too.
            default:
                return kBadMode;
        }
        if (status != 0) return status;
        // With four bits or fewer left there is room for a terminator at most, and it may be cut
        // short or absent.
        if (T - r.pos <= 4) return 0;
    }
}

}  // namespace

// The highest bit comes first: 0x41 becomes 0,1,0,0,0,0,0,1. *bits must be null on entry, so that
// no existing buffer is overwritten; the caller frees the result with free().
int ExpandBits(uint8_t** bits, const uint8_t* data, int count) {
    if (bits == nullptr || *bits != nullptr || data == nullptr || count <= 0) return -5;
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) * 8));
    if (out == nullptr) return -4;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b) out[i * 8 + b] = static_cast<uint8_t>((data[i] >> (7 - b)) & 1);
    *bits = out;
    return 0;
}

bool ReadBits(const uint8_t* bits, int total, int index, int count, int* value) {
    if (bits == nullptr || value == nullptr || count < 1 || count > 8 || index < 0) return false;
    // Written as a subtraction so that a large index cannot overflow the sum index + count.
    if (index > total - count) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | (bits[index + i] & 1);
    *value = v;
    return true;
}

// codewords counts bytes, so bits must hold eight times as many entries. On success the caller
// owns *text and releases it with free(); on failure *text and *length are unchanged.
int DecodeBitStream(int version, const uint8_t* bits, int codewords, uint8_t** text, int* length,
                    AppendInfo* append) {
    if (version < 1 || version > 40 || bits == nullptr || codewords <= 0 || text == nullptr ||
        *text != nullptr || length == nullptr)
        return -5;
    if (append != nullptr) append->present = 0;
    Reader r{bits, codewords * 8, 0};
    int status = 0;
    std::string out;
    try {
        status = DecodeStream(version, r, out, append);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    if (status != 0) {
        // The header may have been stored before a later segment failed.
        if (append != nullptr) append->present = 0;
        return status;
    }
    // The extra byte is a terminating zero not counted in *length; byte segments may contain
    // zeros, so the length is what bounds the text.
    auto* buf = static_cast<uint8_t*>(std::malloc(out.size() + 1));
    if (buf == nullptr) return -4;
    if (!out.empty()) std::memcpy(buf, out.data(), out.size());
    buf[out.size()] = 0;
    *text = buf;
    *length = static_cast<int>(out.size());
    return 0;
}

}  // namespace vellum::qr
