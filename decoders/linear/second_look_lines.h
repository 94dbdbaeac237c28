// The second look's line reader: whole rows (or columns) of the image read
// as scan lines without the locate stage, each symbol bounded by its own
// start and stop patterns and quiet zones, where the image edge may end a
// quiet zone. Texts are accepted only when several lines agree.
#ifndef VELLUM_LINEAR_SECOND_LOOK_LINES_H
#define VELLUM_LINEAR_SECOND_LOOK_LINES_H

#include <stdint.h>

namespace vellum::linear {

// A text the lines agreed on (malloc-owned, NUL-terminated).
struct AgreedText {
    int32_t code = 0;
    int32_t length = 0;
    uint8_t* text = nullptr;
};

// A text some lines read, and how many.
struct SeenText {
    int32_t code;
    int32_t length;
    int32_t lines;
    uint8_t text[120];
};

// What the lines saw: the most lines that crossed one and the same start
// pattern (symbology and start value) after a quiet zone, and the texts
// read most often.
struct LineEvidence {
    int guardLines = 0;
    int seenCount = 0;
    SeenText seen[4];

    // Lines that read this text, and the most lines that read any other.
    void Support(int32_t code, const uint8_t* text, int32_t length, int* same, int* other) const;
};

// Reads rows (columns when `columns`) in both directions. 0 with *out set,
// 1 when no text was agreed, -4 when memory runs out.
int32_t ReadAlongLines(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                       bool columns, LineEvidence* evidence, AgreedText* out);

// Reads `lines` lines of samples (line i at samples + i * rowStride, counts[i]
// samples) both ways with the global thresholds and keeps their texts in
// evidence->seen. 0, or -4 when memory runs out.
int32_t ReadSampleLines(const uint8_t* samples, int32_t rowStride, const int32_t* counts,
                        int lines, LineEvidence* evidence);

}  // namespace vellum::linear

#endif
