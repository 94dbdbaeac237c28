/*
 * Builds Data Matrix symbols with libzint, feeds them to the decoder module either as a module
 * matrix or as a grey frame, and flattens the answer into an Outcome. Both decode paths copy the
 * result into the Outcome before handing the module's memory back, so a test never holds a pointer
 * into it. Symbols can be mirrored and turned first to try other orientations.
 */
#include "tests/datamatrix/dm_test_util.h"

#include <zint.h>

namespace dmt {

vt::SymbolMatrix DataMatrix(std::string_view data, int version, int inputMode, int eci, int option3) {
    vt::ZintOptions o;
    o.option2 = version;
    o.option3 = option3;
    o.inputMode = inputMode;
    o.eci = eci;
    return vt::MustEncode(BARCODE_DATAMATRIX, data, o);
}

namespace {

// A null result keeps the Outcome's defaults: empty text and zeros next to the status. The text is
// copied by length, so NUL bytes inside it survive.
Outcome FromResult(int status, const DecodeResult* r) {
    Outcome out;
    out.status = status;
    if (r != nullptr) {
        out.text.assign(reinterpret_cast<const char*>(r->text), static_cast<size_t>(r->length));
        out.symbology = r->symbology;
        for (int i = 0; i < 4; ++i) out.reserved[i] = r->reserved[i];
    }
    return out;
}

}  // namespace

Outcome DecodeMatrix(std::vector<uint8_t> modules, int width, int height) {
    const DecoderModule* m = GetDataMatrixDecoderModule();
    ModuleMatrix matrix{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, 0, static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height), modules.data()};
    DecodeResult* result = nullptr;
    const int status = m->decodeMatrix(m->create(), &matrix, &result);
    Outcome out = FromResult(status, result);
    if (result != nullptr) m->freeResults(result, 1);
    return out;
}

Outcome DecodeMatrix(const vt::SymbolMatrix& m) { return DecodeMatrix(m.modules, m.width, m.height); }

Outcome DecodeFrame(const vt::GreyImage& image) {
    const DecoderModule* m = GetDataMatrixDecoderModule();
    // The record points into this copy, so it has to live until decode returns.
    std::vector<uint8_t> pixels = image.pixels;
    ImageRecord record{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(image.width),
                       static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), pixels.data()};
    DecodeResult* result = nullptr;
    int32_t count = 0;
    const int status = m->decode(m->create(), nullptr, &record, &result, &count);
    Outcome out = FromResult(status, result);
    // A result that comes with a count of 0 or less is still released, as one entry.
    if (result != nullptr) m->freeResults(result, count > 0 ? count : 1);
    return out;
}

vt::SymbolMatrix Transformed(const vt::SymbolMatrix& m, int quarterTurns, bool mirror) {
    vt::SymbolMatrix cur = m;
    if (mirror) {
        vt::SymbolMatrix t = cur;
        for (int y = 0; y < cur.height; ++y)
            for (int x = 0; x < cur.width; ++x) t.modules[static_cast<size_t>(y) * t.width + x] = cur.at(cur.width - 1 - x, y);
        cur = t;
    }
    // Brings any turn count into 0..3, negative ones too: -1 gives (-1 + 4) % 4 = 3 and 5 gives 1.
    for (int q = 0; q < (quarterTurns % 4 + 4) % 4; ++q) {
        vt::SymbolMatrix t;
        t.width = cur.height;
        t.height = cur.width;
        t.modules.assign(cur.modules.size(), 0);
        // Clockwise: new (x, y) = old (y, H - 1 - x).
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) t.modules[static_cast<size_t>(y) * t.width + x] = cur.at(y, cur.height - 1 - x);
        cur = t;
    }
    return cur;
}

}  // namespace dmt
