// The segment decoders of the Han Xin data modes. The corrected data bits
// (one byte per bit, most significant first) are cut into segments, each
// opened by a 4-bit mode indicator; every segment writes its bytes in turn.
#ifndef VELLUM_HANXIN_DE_MODE_H
#define VELLUM_HANXIN_DE_MODE_H

#include <cstdint>

namespace hx {

constexpr int kStatusBadStream = -10;

// Mode indicators.
enum HxMode : int {
    kModeEnd = 0,
    kModeNumeric = 1,
    kModeText = 2,
    kModeBinary = 3,
    kModeRegion1 = 4,
    kModeRegion2 = 5,
    kModeDoubleByte = 6,
    kModeFourByte = 7,
    kModeEci = 8,
};

// Reads n bits (n <= 24) at pos as an unsigned number; the caller checks that
// pos + n does not pass the end of the stream.
uint32_t ReadBits(const uint8_t* bits, int pos, int n);

class DeMode {
public:
    DeMode(const uint8_t* bits, int mode, int cursor, int end, int unitBits)
        : bits_(bits), mode_(mode), cursor_(cursor), end_(end), unitBits_(unitBits) {}
    virtual ~DeMode() = default;
    DeMode(const DeMode&) = delete;
    DeMode& operator=(const DeMode&) = delete;

    // Appends the segment's bytes at *out and advances *out; 0 or -10.
    virtual int Decode(uint8_t** out) = 0;

    int mode() const { return mode_; }
    int end() const { return end_; }
    DeMode* next = nullptr;

protected:
    static constexpr int kHeaderBits = 4;
    // Next unit of the segment, or -1 when it would pass the segment's end.
    int32_t NextUnit(int bitsWide);

    const uint8_t* bits_;
    int mode_;
    int cursor_;
    int end_;
    int unitBits_;
};

class NumberDeMode : public DeMode {
public:
    NumberDeMode(const uint8_t* bits, int cursor, int end) : DeMode(bits, kModeNumeric, cursor, end, 10) {}
    int Decode(uint8_t** out) override;
};

class TextDeMode : public DeMode {
public:
    TextDeMode(const uint8_t* bits, int cursor, int end) : DeMode(bits, kModeText, cursor, end, 6) {}
    int Decode(uint8_t** out) override;
};

class BinaryDeMode : public DeMode {
public:
    BinaryDeMode(const uint8_t* bits, int cursor, int end) : DeMode(bits, kModeBinary, cursor, end, 8) {}
    int Decode(uint8_t** out) override;
};

// Both Chinese region modes; the indicator at the cursor picks the start region.
class GB18030TEXTDeMode : public DeMode {
public:
    GB18030TEXTDeMode(const uint8_t* bits, int cursor, int end) : DeMode(bits, 0, cursor, end, 12) {}
    int Decode(uint8_t** out) override;
};

class GB18030Byte2DeMode : public DeMode {
public:
    GB18030Byte2DeMode(const uint8_t* bits, int cursor, int end)
        : DeMode(bits, kModeDoubleByte, cursor, end, 15) {}
    int Decode(uint8_t** out) override;
};

class GB18030Byte4DeMode : public DeMode {
public:
    GB18030Byte4DeMode(const uint8_t* bits, int cursor, int end)
        : DeMode(bits, kModeFourByte, cursor, end, 21) {}
    int Decode(uint8_t** out) override;
};

// Value checks shared by the parser (which counts bytes) and the decoders
// (which write them), so that both agree on what a valid value is.
bool Region1ValueValid(uint32_t v);
bool Region2ValueValid(uint32_t v);
bool DoubleByteValueValid(uint32_t v);
bool FourByteValueValid(uint32_t v);

}  // namespace hx

#endif
