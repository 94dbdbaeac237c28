// The decode entry of the linear module: argument checks, locate, the guard
// search, pairing and reading on the grey image, then once more on a
// binarized copy written over the caller's pixels.
#include <cstdlib>
#include <cstring>

#include "decoders/framework/image_ops.h"
#include "decoders/framework/second_look.h"
#include "decoders/linear/guard_search.h"
#include "decoders/linear/linear_decode.h"
#include "decoders/linear/linear_work.h"
#include "decoders/linear/locate.h"
#include "decoders/linear/scan_vote.h"
#include "decoders/linear/second_look_linear.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

// Takes one image from argument checks to a result record. LinearDecode allocates the work buffers
// and calls ReadByPasses, which locates the symbol once and then runs guard hits, clustering,
// pairing and voting at most twice, the second time on pixels binarized in place. If nothing is
// read, an enabled second look tries again, preferably on a copy saved before binarizing.
// Symbology switches are not passed down the calls but set through SymbologyTable() and Options(),
// so ApplyParams has to run before the searches. Decoded text is malloc-owned and ends in
// MakeResult, which frees it.
const char* SymbologyName(int32_t code) {
    if (code == kCodeUpcA) return "UPC A";
    if (code == kCodeEan128) return "EAN 128";
    const SymbologyEntry* e = FindSymbology(code);
    return e != nullptr ? e->descriptor->name : nullptr;
}

namespace {

void ApplyParams(const LinearParams& p) {
    SymbologyEntry* t = SymbologyTable();
    for (int i = 0; i < kSymbologyCount; ++i) {
        switch (t[i].descriptor->code) {
            case kCodeCode128: t[i].enabled = p.enableCode128 != 0; break;
            case kCodeCode39: t[i].enabled = p.enableCode39 != 0; break;
            case kCodeCode93: t[i].enabled = p.enableCode93 != 0; break;
            // UPC-A has no case of its own here: it is read as EAN-13 with a leading 0, so either
            // switch turns this entry on and MakeResult sorts out the code afterwards.
            case kCodeEan13: t[i].enabled = p.enableEan13 != 0 || p.enableUpcA != 0; break;
            case kCodeEan8: t[i].enabled = p.enableEan8 != 0; break;
            case kCodeUpcE: t[i].enabled = p.enableUpcE != 0; break;
            case kCodeItf: t[i].enabled = p.enableInterleaved2of5 != 0; break;
            case kCodeCodabar: t[i].enabled = p.enableCodabar != 0; break;
            default: break;
        }
    }
    Options().code39CheckDigit = p.code39CheckDigit != 0;
    Options().code39FullAscii = p.code39FullAscii != 0;
    Options().itfCheckDigit = p.interleaved2of5CheckDigit != 0;
}

// Binarizes the image in place by a tile threshold map. The tiles are
// width/16 x height/16 pixels, so images under 16 pixels in either direction
// have none and are left alone (false).
int32_t BinarizeInPlace(uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    const int32_t tileW = width / 16;
    const int32_t tileH = height / 16;
    if (tileW <= 0 || tileH <= 0) return DECODER_BAD_VALUE;
    auto* map = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(height)));
    if (map == nullptr) return DECODER_NO_MEMORY;
    int32_t status = BuildTileThresholdMap(pixels, width, height, stride, tileW, tileH, map);
    // Source and destination are the same buffer, so the grey values are lost here; the threshold
    // map must be finished first.
    if (status == 0)
        status = BinarizeByThresholdMap(pixels, map, pixels, width, height, stride, 0, 255);
    std::free(map);
    return status;
}

}  // namespace

int32_t ReadByPasses(uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                     const LinearParams& block, LinearWork& work, uint8_t** keepOriginal,
                     CandidatePair** read) {
    DirectionTable directions;
    BuildDirectionTable(&directions);
    Boundary left{}, right{};
    *read = nullptr;
    // Located once, on the grey image; both passes search between these same boundaries.
    int32_t status = LocateSymbol(pixels, width, height, stride, directions, &left, &right);
    if (status != 0) return status;
    ApplyParams(block);
    for (int pass = 0; pass < 2 && *read == nullptr; ++pass) {
        if (pass == 1) {
            if (keepOriginal != nullptr) {
                // The second look reads the image as it came, not binarized.
                const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
                *keepOriginal = static_cast<uint8_t*>(std::malloc(bytes));
                // A failed copy is not an error: the pointer stays null and LinearDecode falls
                // back to the image's own pixels.
                if (*keepOriginal != nullptr) std::memcpy(*keepOriginal, pixels, bytes);
            }
            const int32_t b = BinarizeInPlace(pixels, width, height, stride);
            // Only running out of memory replaces the status; an image too small for tiles still
            // reports why the first pass failed.
            if (b == DECODER_NO_MEMORY) status = b;
            if (b != 0) break;  // no second pass: keep the first pass's status
        }
        // Without this the second pass would add its hits, lines and pairs to those of the first.
        work.ClearLists();
        int32_t s = FindGuardHits(work.hits, pixels, width, height, stride, pass, left, right,
                                  work.guard);
        // Finding neither pattern ends the search without a binarized pass. Other failures, such
        // as start patterns only or unreadable candidates, go round again.
        if (s == kStatusNoGuards) {
            status = s;
            break;
        }
        // A nonzero s skips the remaining stages, so it keeps the code of the first stage that
        // failed.
        if (s == 0) s = ClusterGuardHits(work.lines, work.hits);
        if (s == 0) s = PairGuardClusters(work.pairs, work.lines, width, height);
        if (s == 0) {
            *read = ScanAndVote(work.pairs, pixels, width, height, stride, pass, work.vote);
            if (*read == nullptr) s = kStatusUnreadable;
        }
        // The later pass overwrites the earlier one: a read in the second pass turns a first-pass
        // kStatusUnreadable into 0.
        status = s;
    }
    return status;
}

int32_t LinearDecode(void*, void* params, ImageRecord* image, DecodeResult** result, int32_t*) {
    if (image == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    const LinearParams* block =
        params != nullptr ? static_cast<const LinearParams*>(params) : DefaultParamsBlock();
    if (block->magic != LINEAR_PARAMS_MAGIC || image->magic != IMAGE_RECORD_MAGIC)
        return DECODER_BAD_MAGIC;
    if (image->pixelFormat != PIXEL_FORMAT_GREY8) return DECODER_BAD_FORMAT;
    // Written back to the caller's record. A stride of 0 with width 640 becomes 640, meaning rows
    // without padding.
    if (image->stride < image->width) image->stride = image->width;
    *result = nullptr;
    // Sizes beyond the int range cannot be a camera frame.
    if (image->width > 0x7fff || image->height > 0x7fff || image->stride > 0x7fffff)
        return DECODER_BAD_VALUE;
    const auto width = static_cast<int32_t>(image->width);
    const auto height = static_cast<int32_t>(image->height);
    const auto stride = static_cast<int32_t>(image->stride);
    // Null pixels are refused only if there are pixels to read; an empty image goes on and comes
    // back as kStatusNoEdges from the locate step.
    if (width > 0 && height > 0 && image->pixels == nullptr) return DECODER_NULL_POINTER;

    LinearWork work;
    if (!work.Allocate(width, height)) return DECODER_NO_MEMORY;
    const bool secondLook = DecoderSecondLookEnabled() != 0;
    uint8_t* original = nullptr;
    CandidatePair* read = nullptr;
    int32_t status = ReadByPasses(image->pixels, width, height, stride, *block, work,
                                  secondLook ? &original : nullptr, &read);
    if (read == nullptr) {
        work.Release();
        // The switches are applied again below because ReadByPasses returns before its own
        // ApplyParams when locating fails, which would leave those of an earlier call in force.
        if (secondLook && status != DECODER_NO_MEMORY) {
            // Where the first path read nothing: the second look, on the
            // image as it came.
            ApplyParams(*block);
            AgreedText found;
            const uint8_t* pixels = original != nullptr ? original : image->pixels;
            const int32_t s = LinearSecondLook(pixels, width, height, stride, *block, status, &found);
            std::free(original);
            if (s == 0) return MakeResult(found.code, found.text, found.length, *block, image, result);
            // A second look that fails stays invisible to the caller, who gets the status of the
            // passes, unless memory ran out.
            return s == DECODER_NO_MEMORY ? s : status;
        }
        std::free(original);
        return status;
    }
    std::free(original);

    // The pair belongs to the work lists, so code, text and length are taken out before Release.
    // Clearing values marks the text as no longer the pair's.
    const int32_t code = read->code;
    uint8_t* text = read->values;
    const int32_t length = read->textLength;
    read->values = nullptr;
    work.Release();
    return MakeResult(code, text, length, *block, image, result);
}

// Takes over text: it is freed on the rejection path and after the record is made, so callers must
// not touch it again.
int32_t MakeResult(int32_t code, uint8_t* text, int32_t length, const LinearParams& block,
                   ImageRecord* image, DecodeResult** result) {
    // Applies only when UPC-A is on and EAN-13 is off; with both on, a leading 0 is kept and the
    // code stays EAN-13.
    if (code == kCodeEan13 && block.enableUpcA != 0 && block.enableEan13 == 0) {
        if (length < 1 || text[0] != '0') {
            std::free(text);
            return kStatusUpcRejected;
        }
        // Moving length bytes from text + 1 takes length - 1 digits and the NUL: "0012345678905"
        // (13) becomes "012345678905" (12). The ranges overlap, hence memmove.
        std::memmove(text, text + 1, static_cast<size_t>(length));  // NUL included
        --length;
        code = kCodeUpcA;
    }
    DecodeResult* record = nullptr;
    const int32_t made = DecoderMakeResult(text, length, code, &record);
    std::free(text);
    // On failure neither *result nor the image's symbology is changed, so *result stays null.
    if (made != DECODER_OK) return made;
    *result = record;
    image->symbology = code;
    return DECODER_OK;
}

}  // namespace vellum::linear
