// The linear scan-line path below the guard search: samples to element
// widths (binary, global and local thresholds), then for every symbology the
// character match in both directions and of every kind, the line decode and
// the finish with its check characters.
//
// Input: flags, then either samples (flags bit 0 set; bit 1 picks the
// thresholding: binary when clear, local/global by bit 2) or element widths
// (bit 0 clear; bit 1 set: 16-bit widths 1..2048, else 1..256). Bits 4-6 set
// the Code 39 check digit, full ASCII and ITF check digit options.
#pragma once

#include "decoders/linear/character_match.h"
#include "decoders/linear/scan_elements.h"
#include "decoders/linear/symbology.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

inline void RunLinearLine(const int32_t* widths, int n) {
    using namespace vellum::linear;
    const SymbologyEntry* table = SymbologyTable();
    for (int s = 0; s < kSymbologyCount; ++s) {
        const SymbologyDescriptor* d = table[s].descriptor;
        for (int kind : {kKindStart, kKindChar, kKindStop}) {
            const int elements = PatternElements(d->pattern, kind);
            if (elements > n) continue;
            for (int direction : {1, 0}) {
                int32_t charWidth = -1;
                const int v = d->matchCharacter(widths, &charWidth, d->pattern, kind, direction);
                if (v >= 0 && charWidth < 0) std::abort();  // success without a width
            }
        }
        if (!d->elementCountOk(n)) continue;
        const int positions = d->positionCount(n);
        if (positions <= 0) continue;
        auto* values = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(positions)));
        if (values == nullptr) return;
        std::memset(values, kUnreadable, static_cast<size_t>(positions));
        d->decodeLine(widths, n, values);
        // The vote hands finish one accepted value per position.
        const int w = d->valueCount();
        for (int p = 0; p < positions; ++p)
            if (values[p] >= w) values[p] = static_cast<uint8_t>(values[p] % w);
        const int length = d->finish(&values, positions);
        if (length > 0 && values[length] != 0) std::abort();
        std::free(values);
    }
}

inline void RunLinearWidths(const uint8_t* bytes, size_t size) {
    using namespace vellum::linear;
    InputReader in(bytes, size);
    const uint8_t flags = in.U8();
    Options().code39CheckDigit = (flags & 0x10) != 0;
    Options().code39FullAscii = (flags & 0x20) != 0;
    Options().itfCheckDigit = (flags & 0x40) != 0;
    std::vector<int32_t> widths;
    if (flags & 1) {
        std::vector<uint8_t> samples(in.Rest(), in.Rest() + in.RestSize());
        const int count = static_cast<int>(std::min<size_t>(samples.size(), 4096));
        if (count == 0) return;
        widths.assign(static_cast<size_t>(count), 0);
        std::vector<int32_t> scratch(static_cast<size_t>(count));
        int elements = 0, status;
        if (!(flags & 2)) {
            for (auto& s : samples) s = s < 128 ? 0 : 255;
            int span = 0;
            status = ProfileToWidthsBinary(samples.data(), count, widths.data(), &elements, &span);
        } else if (flags & 4) {
            int segmentLength = -1;
            int ranges[kLocalSegments];
            status = ProfileToWidthsLocal(samples.data(), count, widths.data(), &elements, scratch.data(),
                                          &segmentLength, ranges);
        } else {
            status = ProfileToWidthsGlobal(samples.data(), count, widths.data(), &elements, scratch.data());
        }
        if (status != 0) return;
        if (elements < 0 || elements > count) std::abort();
        int64_t total = 0;
        for (int i = 0; i < elements; ++i) {
            // Every element but the leading light run (empty when the line
            // starts on an edge) has a width.
            if (widths[static_cast<size_t>(i)] < (i == 0 ? 0 : 1)) std::abort();
            total += widths[static_cast<size_t>(i)];
        }
        if (total > count) std::abort();  // more than the line
        widths.resize(static_cast<size_t>(elements));
    } else {
        const bool wide = (flags & 2) != 0;
        while (in.RestSize() > 0 && widths.size() < 2048)
            widths.push_back(wide ? 1 + in.U16() % 2048 : 1 + in.U8());
    }
    if (widths.empty()) return;
    RunLinearLine(widths.data(), static_cast<int>(widths.size()));
}

}  // namespace fuzz
