// The ASCII and Base 256 encodations and the stream's framing: FNC1, ECI,
// macros, structured append, reader programming and padding.
#include "decoders/datamatrix/data_decoder.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

namespace dm {

namespace {

constexpr uint8_t kGroupSeparator = 0x1D;
constexpr uint8_t kRecordSeparator = 0x1E;
constexpr uint8_t kEndOfTransmission = 0x04;

// Base 256 codewords carry the 255-state randomisation of their 1-based
// position in the data stream.
int Unrandomize255(uint8_t codeword, int position) {
    // pseudo runs from 1 to 255. At position 2 it is 298 % 255 + 1 = 44, so codeword 10 gives -34,
    // wrapped to 222.
    const int pseudo = (149 * position) % 255 + 1;
    int v = codeword - pseudo;
    if (v < 0) v += 256;
    return v;
}

// Walks the codewords once with the cursor pos_, collecting decoded bytes in raw_ and modes in
// flags; Assemble then builds the output text from them. One object serves one stream, as Run
// resets nothing.
class StreamDecoder {
public:
    StreamDecoder(const uint8_t* cw, int count, DecodedData& out) : cw_(cw), count_(count), out_(out) {}

    int Run() {
        int status = 0;
        while (pos_ < count_ && status == 0 && !padded_) status = AsciiStep();
        if (status != 0) return status;
        Assemble();
        return 0;
    }

private:
    // Consumes one codeword and acts on it. The latches to other encodations pass pos_ by address,
    // so ASCII decoding goes on wherever they leave the cursor. A non-zero result stops Run before
    // Assemble.
    int AsciiStep() {
        const int at = pos_;
        const uint8_t c = cw_[pos_++];
        if (c >= 1 && c <= 128) {
            // Codeword 66 is 65, 'A'; after an upper shift it is 193. The shift holds for one
            // character.
            Emit(upper_ ? c - 1 + 128 : c - 1);
            upper_ = false;
            return 0;
        }
        if (c >= 130 && c <= 229) {
            if (upper_) return -2;  // upper shift applies to characters, not digit pairs
            // Codeword 142 is the pair 12, emitted as '1' and '2'; 130 to 139 keep their leading
            // zero.
            const int v = c - 130;
            Emit('0' + v / 10);
            Emit('0' + v % 10);
            return 0;
        }
        if (upper_ && c != 235) return -2;
        switch (c) {
            case 129:
                padded_ = true;
                return 0;
            case 230:
                return DecodeC40Text(cw_, count_, &pos_, TextSet::C40, raw_);
            case 239:
                return DecodeC40Text(cw_, count_, &pos_, TextSet::Text, raw_);
            case 238:
                return DecodeX12(cw_, count_, &pos_, raw_);
            case 240:
                return DecodeEdifact(cw_, count_, &pos_, raw_);
            case 231:
                return Base256();
            case 232:
                return Fnc1(at);
            case 233:
                return StructuredAppend(at);
            case 234:
                if (at != firstDataPos_) return -2;
                out_.readerProgramming = true;
                // The next codeword takes over as first, so an FNC1 or macro there is still
                // accepted as leading.
                firstDataPos_ = pos_;
                return 0;
            case 235:
                upper_ = true;
                return 0;
            case 236:
            case 237:
                // A non-zero macro_ also makes each later FNC1 a plain separator.
                if (at != firstDataPos_) return -2;
                macro_ = c == 236 ? 5 : 6;
                return 0;
            case 241:
                return Eci();
            case 254:
                return 0;  // an unlatch while in ASCII changes nothing
            default:
                return -2;
        }
    }

    void Emit(int byte) { raw_.push_back(static_cast<uint8_t>(byte)); }

    int Fnc1(int at) {
        if (at == firstDataPos_ && raw_.empty() && macro_ == 0) {
            out_.gs1 = true;
            return 0;
        }
        // FNC1 after one letter or one digit pair: an AIM application
        // indicator precedes it.
        if (at == firstDataPos_ + 1 && !out_.gs1 && !fnc1Second_ && macro_ == 0 &&
            (raw_.size() == 1 || raw_.size() == 2) && ecis_.empty()) {
            // Codewords 66 to 91 are A to Z, 98 to 123 a to z, 130 to 229 digit pairs. Thus 66,
            // 232 sets the flag, while 50, 232 is the digit '1' and a separator.
            const uint8_t first = cw_[firstDataPos_];
            if ((first >= 66 && first <= 91) || (first >= 98 && first <= 123) || (first >= 130 && first <= 229)) {
                fnc1Second_ = true;
                return 0;
            }
        }
        Emit(kGroupSeparator);
        return 0;
    }

    int StructuredAppend(int at) {
        if (at != 0 || count_ - pos_ < 3) return -2;
        const int sequence = cw_[pos_];
        const int id1 = cw_[pos_ + 1], id2 = cw_[pos_ + 2];
        pos_ += 3;
        // The high nibble is the index less one, the low nibble 17 less the total: 0x2B gives
        // symbol 3 of 6.
        const int index = (sequence >> 4) + 1;
        const int total = 17 - (sequence & 0x0F);
        if (total < 2 || total > 16 || index > total || id1 < 1 || id1 > 254 || id2 < 1 || id2 > 254) return -2;
        out_.structuredAppend = true;
        out_.appendIndex = index;
        out_.appendTotal = total;
        out_.appendFileId = id1 * 256 + id2;
        // Data now begins after the four header codewords, so an FNC1 at position 4 counts as
        // leading.
        firstDataPos_ = pos_;
        return 0;
    }

    int Eci() {
        if (pos_ >= count_) return -2;
        const int c1 = cw_[pos_++];
        int value;
        // The ranges join without gaps when trailing codewords are 1 to 254: one codeword gives 0
        // to 126, two give 127 to 16382, three start at 16383. Codeword 27 alone is ECI 26.
        if (c1 >= 1 && c1 <= 127) {
            value = c1 - 1;
        } else if (c1 >= 128 && c1 <= 191) {
            if (pos_ >= count_) return -2;
            value = (c1 - 128) * 254 + (cw_[pos_++] - 1) + 127;
        } else if (c1 >= 192 && c1 <= 254) {
            if (count_ - pos_ < 2) return -2;
            value = (c1 - 192) * 64516 + (cw_[pos_] - 1) * 254 + (cw_[pos_ + 1] - 1) + 16383;
            pos_ += 2;
        } else {
            return -2;
        }
        if (value < 0 || value > 999999) return -2;
        ecis_.emplace_back(raw_.size(), value);
        out_.eci = true;
        return 0;
    }

    int Base256() {
        if (pos_ >= count_) return -2;
        const int d1 = Unrandomize255(cw_[pos_], pos_ + 1);
        ++pos_;
        int length;
        // Length 0 means all that is left of the stream, and 1 to 249 stand for themselves. Above
        // that a second codeword joins in: 250 then 10 gives 250 * 1 + 10 = 260.
        if (d1 == 0) {
            length = count_ - pos_;
        } else if (d1 <= 249) {
            length = d1;
        } else {
            if (pos_ >= count_) return -2;
            length = 250 * (d1 - 249) + Unrandomize255(cw_[pos_], pos_ + 1);
            ++pos_;
        }
        if (length > count_ - pos_) return -2;
        for (int i = 0; i < length; ++i) {
            Emit(Unrandomize255(cw_[pos_], pos_ + 1));
            ++pos_;
        }
        return 0;
    }

    void Assemble() {
        std::vector<uint8_t>& text = out_.text;
        text.clear();
        const bool eci = !ecis_.empty();
        std::string prefix;
        if (eci)
            prefix = out_.gs1 ? "]d5" : (fnc1Second_ ? "]d6" : "]d4");
        else if (out_.gs1)
            prefix = "]d2";
        else if (fnc1Second_)
            prefix = "]d3";
        text.insert(text.end(), prefix.begin(), prefix.end());
        if (macro_ != 0) {
            const char header[] = {'[', ')', '>', static_cast<char>(kRecordSeparator), '0',
                                   static_cast<char>('0' + macro_), static_cast<char>(kGroupSeparator)};
            text.insert(text.end(), header, header + sizeof(header));
        }
        size_t next = 0;
        // Goes one past the last byte so that an ECI at the very end is still written. Bytes A, B
        // with ECI 26 at offset 1 become ]d4A\000026B.
        for (size_t i = 0; i <= raw_.size(); ++i) {
            while (next < ecis_.size() && ecis_[next].first == i) {
                char escape[16];
                std::snprintf(escape, sizeof(escape), "\\%06d", ecis_[next].second);
                // Seven characters are the backslash and six digits, which holds because Eci
                // refuses values above 999999.
                text.insert(text.end(), escape, escape + 7);
                ++next;
            }
            if (i == raw_.size()) break;
            text.push_back(raw_[i]);
            // Doubled only when ECIs are present, so that a data backslash can be told from an
            // escape.
            if (eci && raw_[i] == '\\') text.push_back('\\');
        }
        if (macro_ != 0) {
            text.push_back(kRecordSeparator);
            text.push_back(kEndOfTransmission);
        }
    }

    const uint8_t* cw_;
    int count_;
    DecodedData& out_;
    int pos_ = 0;
    int firstDataPos_ = 0;
    bool padded_ = false;
    bool upper_ = false;
    bool fnc1Second_ = false;
    int macro_ = 0;
    std::vector<uint8_t> raw_;
    std::vector<std::pair<size_t, int>> ecis_;
};

}  // namespace

int DecodeDataCodewords(const uint8_t* codewords, int count, DecodedData& out) {
    // Clears the results of an earlier call. On failure text is not assembled, but flags set
    // before the bad codeword remain.
    out = DecodedData{};
    if (codewords == nullptr || count <= 0) return -2;
    StreamDecoder decoder(codewords, count, out);
    return decoder.Run();
}

}  // namespace dm
