#include "tests/hanxin/hanxin_test_util.h"

#include <zint.h>

namespace hxt {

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

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace hxt
