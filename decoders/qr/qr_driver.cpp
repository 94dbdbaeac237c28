#include "decoders/qr/qr_driver.h"

#include "decoders/qr/qr_alignment.h"
#include "decoders/qr/qr_binarize.h"
#include "decoders/framework/second_look.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_second_look.h"
#include "decoders/qr/qr_small_module.h"
#include "decoders/qr/qr_symbol_reader.h"
#include "decoders/qr/qr_version_message.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vellum::qr {

namespace {

int32_t g_lastFinderCount = 0;

// Enlarged pixels (in frame areas) that the small-module reads of one frame
// may spend together. A real symbol's enlargement covers at most four frame
// areas, so a frame with a handful of candidates is never cut; noise that
// assembles hundreds of small-module triples is.
constexpr int64_t kSmallModuleBudgetFrames = 16;

// Candidates of one frame that the first path samples in full (those whose
// format information checks). Every real symbol on the corpus and the
// rendered frames is read within its first 7; a frame tiled with finder-like
// marks (fake symbols, noise triples of a large symbol's modules) assembles
// hundreds to thousands of candidates, most of them with a format word that
// corrects by chance, and each full sampling costs 0.1-0.3 ms.
constexpr int kSamplingsPerFrame = 32;

// Centre flood fills of one finder search. A search of a corpus photograph
// makes at most 1314 (the median 20); a frame of sensor noise makes over 4000,
// each over a window copy.
constexpr int kFinderFillsPerSearch = 2048;

struct ReadResult {
    uint8_t parity;
    uint8_t* text;
    int32_t length;
    int32_t appendPresent;
    int32_t total;
    int32_t index;
};

bool SmallModules(const SymbolCandidate& c) {
    const FinderPattern* fs[3] = {&c.bl, &c.tl, &c.tr};
    for (const FinderPattern* f : fs) {
        if (f->weight == 0.0) return false;
        if (!(f->moduleWidth < 2.0 || f->moduleHeight < 2.0)) return false;
    }
    return EstimateVersion(c) <= 10;
}

// Reads the frame; returns the number of read results (0 or 1) or a
// negative status (every failure means nothing was read).
int ReadFrame(const uint8_t* pixels, int width, int height, int stride, ReadResult* out) {
    if (pixels == nullptr || width <= 0 || height <= 0) return -5;
    if (stride < width) stride = width;
    auto* matrix = static_cast<uint8_t*>(std::malloc(kMatrixBytes));
    auto* bin = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride) * height));
    if (matrix == nullptr || bin == nullptr) {
        std::free(matrix);
        std::free(bin);
        return -4;
    }
    int found = 0;
    int64_t smallBudget = kSmallModuleBudgetFrames * static_cast<int64_t>(width) * height;
    int samplings = kSamplingsPerFrame;
    if (BinarizeFrame(pixels, width, height, stride, bin) == 0) {
        FinderLocator locator;
        InitFinderLocator(&locator, bin, width, height, stride);
        // Candidates are assembled from the first records only.
        locator.recordLimit = kMaxCandidateFinders;
        int fills = kFinderFillsPerSearch;
        locator.fillBudget = &fills;
        const int finders = FindFinderPatterns(&locator);
        g_lastFinderCount = finders > 0 ? finders : 0;
        if (finders > 0 && AssembleSymbolCandidates(&locator) > 0) {
            AlignmentMemo alignments;
            alignments.binarized = bin;
            alignments.width = width;
            alignments.height = height;
            alignments.stride = stride;
            for (int i = 0; i < locator.candidateCount && found == 0; ++i) {
                const SymbolCandidate& c = locator.candidates[i];
                AppendInfo append{};
                uint8_t* text = nullptr;
                int length = 0;
                bool ok;
                if (SmallModules(c))
                    ok = ReadSmallModuleCandidate(pixels, width, height, stride, c, matrix, &text, &length,
                                                  &append, &smallBudget) == 0;
                else
                    ok = ReadSymbolCandidate(pixels, bin, width, height, stride, c, matrix, &text, &length,
                                             &append, &samplings, &alignments);
                if (ok) {
                    *out = ReadResult{append.parity, text, length, append.present, append.total, append.index};
                    found = 1;
                }
            }
        }
        if (found == 0 && DecoderSecondLookEnabled()) {
            SecondLookRead again{};
            found = SecondLookReadFrame(pixels, width, height, stride, bin, &locator,
                                        kFinderFillsPerSearch - fills, matrix, &again);
            if (found == 1) {
                const AppendInfo& a = again.append;
                *out = ReadResult{a.parity, again.text, again.length, a.present, a.total, a.index};
            }
        }
        ReleaseFinderLocator(&locator);
    } else {
        g_lastFinderCount = 0;
    }
    std::free(matrix);
    std::free(bin);
    return found;
}

// Files one structured-append part: 0 complete, 100 stored, 102, 105, -4.
int FilePart(QrHandle* h, const ReadResult& r) {
    if (!h->sequenceActive) {
        h->expectedParts = r.total;
        h->parity = r.parity;
        h->sequenceActive = 1;
    }
    if (r.total != h->expectedParts || r.parity != h->parity || h->expectedParts > kMaxParts)
        return DECODER_SA_MISMATCH;
    if (r.index < 0 || r.index >= h->expectedParts) return DECODER_SA_MISMATCH;
    if (h->received[r.index]) return DECODER_SA_DUPLICATE;
    auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(r.length) + 1));
    if (copy == nullptr) return DECODER_NO_MEMORY;
    if (r.length > 0) std::memcpy(copy, r.text, static_cast<size_t>(r.length));
    copy[r.length] = 0;
    h->partText[r.index] = copy;
    h->partLength[r.index] = r.length;
    h->received[r.index] = 1;
    for (int i = 0; i < h->expectedParts; ++i)
        if (!h->received[i]) return DECODER_SA_STORED;
    return DECODER_OK;
}

void CopyOut(const QrHandle* h, QrParams* p, int index) {
    p->expectedParts = static_cast<uint32_t>(h->expectedParts);
    p->lastIndex = static_cast<uint32_t>(index);
    for (int i = 0; i < kMaxParts; ++i) p->received[i] = static_cast<uint32_t>(h->received[i]);
}

}  // namespace

int32_t LastFinderCount() { return g_lastFinderCount; }

void DropSequence(QrHandle* h) {
    h->sequenceActive = 0;
    h->expectedParts = 0;
    h->parity = 0;
    for (int i = 0; i < kMaxParts; ++i) {
        h->received[i] = 0;
        h->partLength[i] = 0;
        std::free(h->partText[i]);
        h->partText[i] = nullptr;
    }
}

int32_t QrDecode(void* handle, void* params, ImageRecord* image, DecodeResult** result, int32_t* count) {
    auto* h = static_cast<QrHandle*>(handle);
    if (h == nullptr) return DECODER_NULL_POINTER;
    if (h->magic != QR_HANDLE_MAGIC) return DECODER_BAD_MAGIC;
    auto* p = static_cast<QrParams*>(params);
    if (p == nullptr) p = DefaultQrParams();
    else if (p->magic != QR_PARAMS_MAGIC) return DECODER_BAD_MAGIC;
    if (image == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    if (image->magic != IMAGE_RECORD_MAGIC) return DECODER_BAD_MAGIC;
    if (image->pixelFormat != PIXEL_FORMAT_GREY8) return DECODER_BAD_FORMAT;
    if (image->height == 0 || image->width == 0) return DECODER_BAD_VALUE;
    if (image->stride < image->width) image->stride = image->width;
    if (p->structuredAppend == 0 || p->restart != 0) DropSequence(h);
    *result = nullptr;

    // Sizes beyond what the int-based image code can address are no frame.
    if (image->width > 0x7fff || image->height > 0x7fff || image->stride > 0x7fff) return DECODER_NOT_FOUND;
    ReadResult read{};
    int frame = 0;
    try {
        frame = ReadFrame(image->pixels, static_cast<int>(image->width), static_cast<int>(image->height),
                          static_cast<int>(image->stride), &read);
    } catch (const std::bad_alloc&) {
        frame = -4;
    }
    if (frame <= 0) return DECODER_NOT_FOUND;

    auto* record = static_cast<DecodeResult*>(std::calloc(1, sizeof(DecodeResult)));
    if (record == nullptr) {
        std::free(read.text);
        return DECODER_NO_MEMORY;
    }
    record->magic = DECODE_RESULT_MAGIC;
    record->version = DECODE_RESULT_VERSION;
    record->extra = nullptr;
    record->symbology = SYMBOLOGY_CODE_QR;

    int status = DECODER_OK;
    uint8_t* text = nullptr;
    int32_t length = 0;
    if (p->structuredAppend != 0 && read.appendPresent) {
        const int filed = FilePart(h, read);
        if (filed == DECODER_OK) {
            for (int i = 0; i < h->expectedParts; ++i) length += h->partLength[i];
            text = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
            if (text == nullptr) {
                std::free(read.text);
                std::free(record);
                return DECODER_NO_MEMORY;
            }
            int at = 0;
            for (int i = 0; i < h->expectedParts; ++i) {
                if (h->partLength[i] > 0) std::memcpy(text + at, h->partText[i], static_cast<size_t>(h->partLength[i]));
                at += h->partLength[i];
            }
            text[length] = 0;
            DropSequence(h);
        } else {
            if (filed == DECODER_SA_STORED) p->restart = 0;
            if (filed != DECODER_NO_MEMORY) CopyOut(h, p, read.index);
            std::free(read.text);
            std::free(record);
            return filed;
        }
        std::free(read.text);
    } else {
        text = read.text;
        length = read.length;
        if (h->sequenceActive) {
            CopyOut(h, p, read.index);
            status = DECODER_SA_IN_PROGRESS;
        }
    }

    char message[kVersionMessageLength + 1];
    if (VersionMessageFor(text, length, message)) {
        auto* replaced = static_cast<uint8_t*>(std::malloc(kVersionMessageLength + 1));
        if (replaced != nullptr) {
            std::memcpy(replaced, message, kVersionMessageLength + 1);
            std::free(text);
            text = replaced;
            length = kVersionMessageLength;
        }
    }
    record->text = text;
    record->length = length;
    *result = record;
    if (count != nullptr) *count = 1;
    image->symbology = SYMBOLOGY_CODE_QR;
    return status;
}

}  // namespace vellum::qr
