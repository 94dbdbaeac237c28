/*
 * Builds inputs for the Han Xin decoder and runs them through the module's function table. Symbols
 * come from libzint through HanXinMatrix, while bit streams and code words are made by hand, with
 * StructureWord taking its check symbols from RsEncode. DecodeMatrix and DecodeImage hand the
 * module a private copy, and they copy the text out before the result is freed.
 */
#include "tests/hanxin/hanxin_test_util.h"

#include <zint.h>

#include "decoders/hanxin/reed_solomon.h"

namespace hxt {

// Put(5, 3) appends 1, 0, 1. Value bits above the given width are dropped, and bits must not
// exceed 32, as a longer shift is undefined.
BitWriter& BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bits_.push_back(static_cast<uint8_t>((value >> i) & 1u));
    return *this;
}

BitWriter& BitWriter::PadTo(int total) {
    if (static_cast<int>(bits_.size()) < total) bits_.resize(static_cast<size_t>(total), 0);
    return *this;
}

vt::SymbolMatrix HanXinMatrix(std::string_view data, int version, int level, int mask, int inputMode, int eci) {
    vt::ZintOptions o;
    o.option1 = level;
    o.option2 = version;
    // Mask 0 is a real choice, so the value is raised by one: mask 2 gives 3 << 8 = 768, mask 0
    // gives 256, and -1 gives 0, which leaves the choice to libzint.
    o.option3 = mask >= 0 ? (mask + 1) << 8 : 0;
    o.inputMode = inputMode;
    o.eci = eci;
    return vt::MustEncode(BARCODE_HANXIN, data, o);
}

MatrixOutcome DecodeMatrix(std::vector<uint8_t> modules, int size) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    ModuleMatrix m{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, 0, static_cast<uint32_t>(size),
                   static_cast<uint32_t>(size), modules.data()};
    DecodeResult* result = nullptr;
    MatrixOutcome out;
    out.status = mod->decodeMatrix(mod->create(), &m, &result);
    out.symbology = m.symbology;
    if (result != nullptr) {
        out.text.assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        mod->freeResults(result, 1);
    }
    return out;
}

MatrixOutcome DecodeMatrix(const vt::SymbolMatrix& m) { return DecodeMatrix(m.modules, m.width); }

ImageOutcome DecodeImage(const vt::GreyImage& image) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> pixels = image.pixels;
    ImageRecord rec{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(image.width),
                    static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), pixels.data()};
    DecodeResult* result = nullptr;
    int32_t count = 0;
    uint32_t params = 0x31c5c447u;
    ImageOutcome out;
    out.status = mod->decode(mod->create(), &params, &rec, &result, &count);
    if (result != nullptr) {
        out.text.assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        mod->freeResults(result, 1);
    }
    return out;
}

std::vector<int> RsEncode(int m, const std::vector<int>& data, int twoT) {
    const hx::GaloisField gf(m);
    std::vector<int> gen{1};
    for (int j = 1; j <= twoT; ++j) {
        std::vector<int> next(gen.size() + 1, 0);
        for (size_t i = 0; i < gen.size(); ++i) {
            // Multiplies gen by (x + alpha^j), highest power first: this line adds the x part, the
            // next the alpha^j part. Addition in the field is XOR, and gen[0] stays 1.
            next[i] ^= gen[i];
            next[i + 1] ^= gf.Multiply(gen[i], gf.Power(j));
        }
        gen = next;
    }
    // Remainder of the division by gen, kept as a shift register with the highest power in rem[0].
    // twoT must be at least 1, because rem[0] is read for each data symbol.
    std::vector<int> rem(static_cast<size_t>(twoT), 0);
    for (int d : data) {
        const int f = d ^ rem[0];
        for (size_t i = 0; i + 1 < rem.size(); ++i) rem[i] = rem[i + 1] ^ gf.Multiply(f, gen[i + 1]);
        rem.back() = gf.Multiply(f, gen.back());
    }
    std::vector<int> word = data;
    word.insert(word.end(), rem.begin(), rem.end());
    return word;
}

std::vector<uint8_t> StructureWord(int storedVersion, int level, int mask) {
    // Stored version 21, level 1 and mask 2 give 0x156, so the data symbols are 1, 5, 6. Level and
    // mask must stay within 0..3, or they spill into the field above.
    const int packed = (storedVersion << 4) | (level << 2) | mask;  // 12 bits
    const std::vector<int> word = RsEncode(4, {(packed >> 8) & 15, (packed >> 4) & 15, packed & 15}, 4);
    std::vector<uint8_t> bits(34, 0);
    for (int i = 0; i < 28; ++i) bits[static_cast<size_t>(i)] = static_cast<uint8_t>((word[static_cast<size_t>(i / 4)] >> (3 - i % 4)) & 1);
    return bits;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace hxt
