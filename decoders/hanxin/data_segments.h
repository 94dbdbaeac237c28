// Parsing of the corrected data bits into mode segments and writing of the
// decoded text.
#ifndef VELLUM_HANXIN_DATA_SEGMENTS_H
#define VELLUM_HANXIN_DATA_SEGMENTS_H

#include <cstdint>
#include <vector>

#include "decoders/hanxin/de_mode.h"

namespace hx {

struct SegmentList {
    const uint8_t* bits = nullptr;
    int bitCount = 0;
    DeMode* head = nullptr;
    int segmentCount = 0;
    int totalLength = 0;

    SegmentList() = default;
    SegmentList(const SegmentList&) = delete;
    SegmentList& operator=(const SegmentList&) = delete;
    ~SegmentList() { Clear(); }
    void Clear();
};

// Builds the segment list of list.bits / list.bitCount and the total text
// length; 0, -10 (invalid stream) or -4 (out of memory).
int ParseSegments(SegmentList& list);

// Parses the data bits and writes the text; 0, -10 or -4. On failure the
// text is empty.
int WriteText(const uint8_t* bits, int bitCount, std::vector<uint8_t>& text);

}  // namespace hx

#endif
